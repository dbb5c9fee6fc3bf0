#!/bin/busybox sh
# /init of the virtual machine's initramfs (scripts/test-real-midi.sh): mounts this machine's root,
# shared read-only, under a writable layer in memory, puts the kernel's module tree and the writable
# results folder in place, and hands over to the guest script. The kernel passes the tv_* settings of
# its command line here as variables.
/bin/busybox --install -s /bin
export PATH=/bin

mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
echo "vm: in the initramfs after $(cut -d' ' -f1 /proc/uptime) s"

while read -r module; do
    insmod "/modules/$module" || echo "vm: insmod $module failed"
done </modules/order

mkdir -p /host /layer /newroot
options=trans=virtio,version=9p2000.L,msize=524288
mount -t 9p -o "$options,ro" hostroot /host || echo "vm: the host's root did not mount"
mount -t tmpfs -o size=512m layer /layer
mkdir -p /layer/upper /layer/work
mount -t overlay -o lowerdir=/host,upperdir=/layer/upper,workdir=/layer/work overlay /newroot ||
    echo "vm: the overlay did not mount"

# The host has no module tree of its own: the unpacked package's takes its place.
mkdir -p "/newroot/usr/lib/modules/$tv_kver"
mount --bind "/newroot$tv_tree/lib/modules/$tv_kver" "/newroot/usr/lib/modules/$tv_kver"
mkdir -p "/newroot$tv_results"
mount -t 9p -o "$options" results "/newroot$tv_results" || echo "vm: the results folder did not mount"
mount --move /dev /newroot/dev
mount --move /sys /newroot/sys
mount --move /proc /newroot/proc
# /tmp stays the overlay's, in memory all the same: a build folder under the host's /tmp must stay in
# sight.
for folder in run dev/shm; do
    mkdir -p "/newroot/$folder"
    mount -t tmpfs "$folder" "/newroot/$folder"
done

exec switch_root /newroot /bin/bash "$tv_script"
