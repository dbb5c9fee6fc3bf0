# Debian 12's own kernel for the virtual machine of scripts/test-real-midi.sh: the package that
# linux-image-amd64 names, fetched with apt-get download and unpacked into a cache outside the
# repository, never installed into this machine. Sourced; sets vm_kernel_version, vm_kernel_tree and
# vm_kernel_image.
#
# TORVIX_VM_CACHE moves the cache (default ~/.cache/trellan-vm-kernel).

vm_cache=${TORVIX_VM_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/trellan-vm-kernel}

# The package linux-image-amd64 depends on, e.g. linux-image-6.1.0-61-amd64.
vm_kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' |
        head -n 1
}

# Under software emulation a compressed kernel spends 10 s and more in its decompressor: the XZ stream
# inside vmlinuz, unpacked once, boots in a third of the time.
vm_unpack_image() {
    local vmlinuz=$1 out=$2
    python3 - "$vmlinuz" "$out" <<'EOF'
import lzma, sys
data = open(sys.argv[1], "rb").read()
start = data.find(b"\xfd7zXZ\x00")
if start < 0:
    sys.exit("no XZ stream in " + sys.argv[1])
image = lzma.LZMADecompressor(format=lzma.FORMAT_XZ).decompress(data[start:])
if image[:4] != b"\x7fELF":
    sys.exit("the XZ stream of " + sys.argv[1] + " is no ELF kernel")
open(sys.argv[2] + ".part", "wb").write(image)
EOF
    mv "$out.part" "$out"
}

vm_prepare_kernel() {
    local package
    package=$(vm_kernel_package)
    if [[ -z $package ]]; then
        apt-get update -qq
        package=$(vm_kernel_package)
    fi
    [[ -n $package ]] || { echo "no kernel package named by linux-image-amd64" >&2; return 1; }
    vm_kernel_version=${package#linux-image-}

    local dir=$vm_cache/$vm_kernel_version
    vm_kernel_tree=$dir/tree
    vm_kernel_image=$dir/vmlinux
    [[ -f $dir/ready ]] && return 0

    echo "Fetching $package into $dir"
    rm -rf "$dir"
    mkdir -p "$dir/deb"
    # apt's download user cannot write into root's home; the folder is ours alone anyway.
    (cd "$dir/deb" && apt-get download -q -o APT::Sandbox::User=root "$package" >/dev/null)
    dpkg-deb -x "$dir"/deb/*.deb "$vm_kernel_tree"
    depmod -b "$vm_kernel_tree" "$vm_kernel_version"
    vm_unpack_image "$vm_kernel_tree/boot/vmlinuz-$vm_kernel_version" "$vm_kernel_image"
    rm -rf "$dir/deb"
    touch "$dir/ready"
}

# The modules the initramfs loads to reach the shared root, each after what it needs, as paths under
# the module tree.
vm_initramfs_modules() {
    local modules_dir=$vm_kernel_tree/lib/modules/$vm_kernel_version
    local -A seen=()
    local module line dep
    for module in virtio_pci 9pnet_virtio 9p overlay; do
        line=$(grep -E "/${module}\.ko:" "$modules_dir/modules.dep")
        # modules.dep lists the module, then what it needs, nearest first: load from the end.
        local -a parts=()
        read -r -a parts <<<"${line/:/}"
        for ((i = ${#parts[@]} - 1; i >= 0; i--)); do
            dep=${parts[i]}
            [[ -n ${seen[$dep]:-} ]] && continue
            seen[$dep]=1
            echo "$dep"
        done
    done
}
