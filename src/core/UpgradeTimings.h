#pragma once

namespace torvix
{

/** Every wait of an upgrade: the upload's slices and the steps' fixed pauses. The defaults are the
    upgrader's true values and the shipped programs never change them; tests of counting rules may run
    them scaled down. The pacing of the packets themselves is part of the protocol and is not here. */
struct UpgradeTimings
{
    // The upload waits for each reply in slices: the window stays live between them.
    int sliceMs = 33;
    int replySlices = 180; // slices a reply is waited for; one count runs from the erase through the blocks
    int extraBlockSlices = 30; // a block's own slices once that count has run out

    // Connect: a controller that was just plugged in may take a moment to show up.
    int connectAttempts = 5;
    int connectRetryMs = 1000;

    // Erase: the port is held this long so the request leaves before it closes.
    int upgradeRequestHoldMs = 1200;

    // Activate: a pause before the device dialog.
    int activatePauseMs = 500;

    // Upgrade: pauses around the result box while the wizard goes back to its start.
    int afterUploadMs = 800;
    int afterSuccessMs = 600;
    int beforeButtonsMs = 300;
    int beforeRestartMs = 600;

    // A front end that waits for the upgrade port by itself polls this often.
    int upgradePortPollMs = 100;

    // How long a controller may take to come back: in firmware upgrade mode after the request, and as
    // itself after the reset that sends it back without an upload.
    int upgradeModeWaitMs = 15000;
    int normalModeWaitMs = 15000;

    /** The same waits with every count and pause kept and every length divided by the factor (at least
        1 ms each), for tests. */
    UpgradeTimings scaledDown(int factor) const;
};

} // namespace torvix
