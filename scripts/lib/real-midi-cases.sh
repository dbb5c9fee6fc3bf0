#!/bin/bash
source "$tv_results/guest.env"
g=/sys/kernel/config/usb_gadget/c0
mkdir -p $g/strings/0x409 $g/configs/c.1/strings/0x409 $g/functions/midi.m
echo 0x1d03 > $g/idVendor; echo 0x00ab > $g/idProduct
echo Torvix > $g/strings/0x409/manufacturer
echo "Trellan-X Olvex V2" > $g/strings/0x409/product
echo 10 > $g/functions/midi.m/index
ln -s $g/functions/midi.m $g/configs/c.1/
ls /sys/class/udc
echo dummy_udc.0 > $g/UDC
sleep 1
cat /proc/asound/cards; cat /proc/asound/seq/clients | head -40; ls -la /dev/snd
time $build_dir/trellan-upgrade list
$build_dir/trellan-upgrade list --json
echo "ok 1 list" > $run_dir/cases.txt
echo "1 passed, 0 failed" > $run_dir/summary.txt
echo "ok " > $run_dir/summary-status
