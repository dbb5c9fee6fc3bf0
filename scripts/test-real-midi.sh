#!/usr/bin/env bash
# Runs trellan-upgrade against controllers behind a real USB-MIDI stack: a virtual machine booted from
# Debian 12's own kernel, with a USB MIDI gadget on the kernel's dummy host controller for each
# controller, snd-usb-audio and ALSA's sequencer in between, and the test kit's controller program
# behind the gadget's side of the cable. The cases whose names start with "wine" run the Windows build's
# trellan-upgrade.exe there under Wine, whose ALSA driver reaches the same ports.
#
#   scripts/test-real-midi.sh                 every case
#   scripts/test-real-midi.sh list upgrade    only the cases whose names start with these words
#   BUILD_DIR=/somewhere scripts/test-real-midi.sh
#
# This machine's root is shared with the virtual machine read-only, so the built programs run there
# unchanged; results and logs come back into $BUILD_DIR/real-midi/. One line per case and a summary;
# the exit status is 0 only when every case passed within its time.
#
# Settings: VM_TIMEOUT (whole run, seconds, default 1800), VM_ACCEL (tcg, kvm or probe: the default
# probes KVM once and remembers the answer), VM_SMP (default 2), TORVIX_VM_CACHE (the kernel's cache),
# WINDOWS_BUILD_DIR (where scripts/build-windows.sh put trellan-upgrade.exe, default build-windows/).
set -euo pipefail

repo_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$(realpath -m "${BUILD_DIR:-$repo_root/build}")
run_dir=$build_dir/real-midi
windows_build_dir=$(realpath -m "${WINDOWS_BUILD_DIR:-$repo_root/build-windows}")
vm_timeout=${VM_TIMEOUT:-1800}
stage_start=$SECONDS

bash "$repo_root/scripts/setup.sh" qemu-system-x86 busybox-static cpio alsa-utils python3 wine wine64

# shellcheck source=lib/vm-kernel.sh
source "$repo_root/scripts/lib/vm-kernel.sh"
vm_prepare_kernel

# The programs the cases run: the shipped command line, the test kit's controller and server, and the
# window led by the guided tour.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$repo_root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
[[ -f $build_dir/CMakeCache.txt ]] || cmake -S "$repo_root" -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target trellan-upgrade torvix-usb-controller torvix-firmware-server torvix-window-tour \
    >"$build_dir/real-midi-build.log" 2>&1 || {
    tail -n 30 "$build_dir/real-midi-build.log"
    exit 1
}

rm -rf "$run_dir"
mkdir -p "$run_dir"

# ---- The initramfs: a static busybox, the modules that reach the shared root, and /init -----------
make_initramfs() {
    local out=$1 staging
    staging=$(mktemp -d)
    mkdir -p "$staging"/{bin,modules,proc,sys,dev}
    cp /bin/busybox "$staging/bin/busybox"
    cp "$repo_root/scripts/lib/vm-init.sh" "$staging/init"
    chmod +x "$staging/init"
    local module
    : >"$staging/modules/order"
    while read -r module; do
        cp "$vm_kernel_tree/lib/modules/$vm_kernel_version/$module" "$staging/modules/"
        basename "$module" >>"$staging/modules/order"
    done < <(vm_initramfs_modules)
    (cd "$staging" && find . | cpio -o -H newc --quiet) >"$out"
    rm -rf "$staging"
}
initramfs=$run_dir/initramfs.cpio
make_initramfs "$initramfs"

# ---- Booting ---------------------------------------------------------------------------------------
# boot LOG TIMEOUT GUEST_SCRIPT ACCEL: the machine's console goes to LOG; returns qemu's status (124
# on time-out).
boot() {
    # Without SMAP: with it, Wine's start-up makes the guest kernel oops under emulation.
    local log=$1 limit=$2 script=$3 accel=$4 cpu=max,-smap
    [[ $accel == kvm ]] && cpu=host
    local append="console=ttyS0 quiet panic=-1 tv_kver=$vm_kernel_version tv_tree=$vm_kernel_tree"
    append+=" tv_results=$run_dir tv_script=$script"
    timeout --kill-after=10 "$limit" qemu-system-x86_64 \
        -accel "$accel" -cpu "$cpu" -smp "${VM_SMP:-2}" -m 2048 \
        -display none -monitor none -serial "file:$log" -no-reboot -nic none \
        -kernel "$vm_kernel_image" -initrd "$initramfs" -append "$append" \
        -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
        -virtfs "local,path=$run_dir,mount_tag=results,security_model=none,multidevs=remap" \
        </dev/null
}

# KVM only where a stock kernel boots under it: a short probe, remembered for this machine's kernel and
# this qemu.
choose_accel() {
    case ${VM_ACCEL:-probe} in
    tcg | kvm)
        echo "$VM_ACCEL"
        return
        ;;
    esac
    [[ -w /dev/kvm ]] || {
        echo tcg
        return
    }
    local memo
    memo=$vm_cache/accel-$(uname -r)-$(qemu-system-x86_64 --version | head -n 1 | tr -c 'A-Za-z0-9.\n' _)
    if [[ ! -f $memo ]]; then
        local probe=$run_dir/probe-kvm.sh
        printf '#!/bin/bash\necho probe-booted\necho 1 >/proc/sys/kernel/sysrq\necho o >/proc/sysrq-trigger\n' \
            >"$probe"
        if boot "$run_dir/probe-kvm.log" 30 "$probe" kvm >/dev/null 2>&1 &&
            grep -q probe-booted "$run_dir/probe-kvm.log"; then
            echo kvm >"$memo"
        else
            echo tcg >"$memo"
        fi
    fi
    cat "$memo"
}
accel=$(choose_accel)

# What the guest needs to know, beside the command line's few words.
{
    printf 'repo_root=%q\nbuild_dir=%q\nrun_dir=%q\n' "$repo_root" "$build_dir" "$run_dir"
    printf 'windows_build_dir=%q\n' "$windows_build_dir"
    printf 'case_filter=(%s)\n' "$(printf '%q ' "$@")"
} >"$run_dir/guest.env"

echo "Booting Debian's kernel $vm_kernel_version ($accel); console in $run_dir/console.log"
: >"$run_dir/cases.txt"
tail -n +1 -F "$run_dir/cases.txt" 2>/dev/null &
tail_pid=$!
trap 'kill "$tail_pid" 2>/dev/null || true' EXIT
boot_status=0
boot "$run_dir/console.log" "$vm_timeout" "$repo_root/scripts/lib/vm-guest.sh" "$accel" || boot_status=$?
sleep 0.5
kill "$tail_pid" 2>/dev/null || true
wait "$tail_pid" 2>/dev/null || true

status=0
if [[ ! -f $run_dir/summary.txt ]]; then
    echo "The virtual machine ended without a summary (qemu status $boot_status); the end of its console:"
    tail -n 30 "$run_dir/console.log"
    status=1
else
    cat "$run_dir/summary.txt"
    grep -qx ok "$run_dir/summary-status" 2>/dev/null || status=1
fi
[[ $boot_status -eq 124 ]] && {
    echo "TIMED OUT: the virtual machine ran longer than $vm_timeout s"
    status=1
}
echo "Real USB-MIDI stage took $((SECONDS - stage_start)) s; logs in $run_dir"
exit "$status"
