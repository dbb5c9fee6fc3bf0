#!/bin/bash
# First process of the virtual machine of scripts/test-real-midi.sh, after the initramfs: loads the
# sound and USB gadget modules (there is no udev to do it), runs the cases and powers the machine off.
# Its output goes to the machine's console.
set -uo pipefail
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/root LANG=C.UTF-8
# shellcheck source=/dev/null
source "$tv_results/guest.env"

power_off() {
    sync
    echo 1 >/proc/sys/kernel/sysrq
    echo o >/proc/sysrq-trigger
    sleep 10
}
trap power_off EXIT

boot_seconds=$(cut -d' ' -f1 /proc/uptime)
echo "vm: first command after $boot_seconds s"
echo "$boot_seconds" >"$run_dir/boot-seconds"

ip link set lo up
start=$(date +%s.%N)
modprobe -a snd-seq snd-seq-midi snd-usb-audio libcomposite usb_f_midi
modprobe dummy_hcd num=2
mount -t configfs none /sys/kernel/config
echo "vm: modules loaded in $(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }') s"

bash "$repo_root/scripts/lib/real-midi-cases.sh"
echo "vm: cases ended with status $?"
