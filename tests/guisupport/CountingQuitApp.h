#pragma once

#include "app/FirmwareUpgraderApp.h"

namespace torvix::test
{

/** The application, except that quitting is only counted: the test's own message loop goes on. */
class CountingQuitApp : public FirmwareUpgraderApp
{
public:
    using FirmwareUpgraderApp::FirmwareUpgraderApp;

    int quitRequests = 0;

protected:
    void quitApplication() override { ++quitRequests; }
};

} // namespace torvix::test
