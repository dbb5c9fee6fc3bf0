# Builds the libraries the Windows programs link and Debian ships no MinGW build of, statically, from
# Debian's own source packages. Sourced by scripts/build-windows.sh, which sets repo_root first.
#
# Sources come through a private apt configuration with deb-src entries: apt checks the signed index and
# each file's checksum, and dpkg-source applies Debian's patches (its curl carries security fixes the
# upstream release lacks). Each package is pinned to the upstream version Debian 12 ships and takes the
# newest Debian revision of it in Debian 12's archive, whose point releases take in the security fixes. Everything lives in a cache folder outside
# the repository; a package is built again only when its version or our patches change.

deps_cache=${TORVIX_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/trellan-windows-deps}
deps_prefix=$deps_cache/prefix
deps_triple=x86_64-w64-mingw32
deps_patches=$repo_root/packaging/windows/patches

# Source package and the upstream version of Debian 12.
declare -A deps_upstream=(
    [expat]=2.5.0
    [curl]=7.88.1
    [libpng1.6]=1.6.39
    [libjpeg-turbo]=2.1.5
    [cpp-httplib]=0.11.4
    [libsodium]=1.0.18
)

deps_apt() {
    local apt_dir=$deps_cache/apt
    apt-get -q \
        -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null \
        -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache::Archives="$apt_dir/archives" \
        -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User="$(id -un)" "$@"
}

deps_update_index() {
    local apt_dir=$deps_cache/apt
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial"
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    cat >"$apt_dir/sources.list" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
EOF
    deps_apt update >/dev/null
}

# The newest Debian revision of the pinned upstream version, e.g. 7.88.1-10+deb12u15.
deps_debian_version() {
    local package=$1 upstream=${deps_upstream[$1]}
    deps_apt_cache showsrc "$package" | sed -n 's/^Version: //p' | sed 's/^[0-9]*://' |
        grep "^${upstream}[-+~]" | sort -V | tail -n 1
}

deps_apt_cache() {
    local apt_dir=$deps_cache/apt
    apt-cache -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null \
        -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= "$@"
}

# Fetches and unpacks a source package into deps_cache/src/<package>-<version> with Debian's patches
# and ours (packaging/windows/patches/<package>-*.patch).
deps_fetch() {
    local package=$1 version=$2
    local source_dir=$deps_cache/src/$package-$version
    if [ ! -d "$source_dir" ]; then
        local download=$deps_cache/downloads/$package-$version
        mkdir -p "$download"
        # The epoch, if any, is part of what apt matches.
        local full_version
        full_version=$(deps_apt_cache showsrc "$package" | sed -n 's/^Version: //p' |
            grep -E "^([0-9]+:)?${version//+/\\+}$" | head -n 1)
        (cd "$download" && deps_quietly "$package" deps_apt source --download-only "$package=$full_version")
        rm -rf "$source_dir.tmp"
        mkdir -p "$deps_cache/src"
        # It checks the checksums again; the signature of the .dsc needs debian-keyring, and apt has
        # checked the signed index these files were listed in.
        deps_quietly "$package" dpkg-source -x "$download"/*.dsc "$source_dir.tmp"
        for patch in "$deps_patches/$package"-*.patch; do
            [ -e "$patch" ] && patch -s -d "$source_dir.tmp" -p1 <"$patch"
        done
        mv "$source_dir.tmp" "$source_dir"
    fi
}

# Runs a command with its output in a log, shown only when it fails.
deps_quietly() {
    local log=$deps_cache/logs/$1.log
    shift
    mkdir -p "$deps_cache/logs"
    if ! "$@" >>"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "Failed: $* (whole log: $log)" >&2
        return 1
    fi
}

# True when the package was built from this version with these patches of ours.
deps_stamp_of() {
    local package=$1 version=$2
    { echo "$version"; cat "$deps_patches/$package"-*.patch 2>/dev/null || true; } | sha256sum | cut -c1-16
}

deps_is_current() {
    [ "$(cat "$deps_prefix/stamps/$1" 2>/dev/null)" = "$(deps_stamp_of "$1" "$2")" ]
}

deps_mark_current() {
    mkdir -p "$deps_prefix/stamps"
    deps_stamp_of "$1" "$2" >"$deps_prefix/stamps/$1"
}

# Configures, builds and installs a CMake project of a source package into the prefix.
deps_cmake_install() {
    local name=$1 source_dir=$2
    shift 2
    local build_dir=$deps_cache/build/$name
    rm -rf "$build_dir"
    deps_quietly "$name" cmake -S "$source_dir" -B "$build_dir" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$repo_root/cmake/WindowsToolchain.cmake" \
        -DTORVIX_WINDOWS_DEPS="$deps_prefix" -DCMAKE_INSTALL_PREFIX="$deps_prefix" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@"
    deps_quietly "$name" nice -n 15 cmake --build "$build_dir" -j2
    deps_quietly "$name" cmake --install "$build_dir"
}

deps_build_expat() {
    local source_dir=$1
    deps_cmake_install expat "$source_dir/expat" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF \
        -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=ON
}

# HTTP and HTTPS only, TLS through Schannel and the Windows certificate store; no CA file or folder of
# the build machine baked in.
deps_build_curl() {
    local source_dir=$1
    deps_cmake_install curl "$source_dir" -DBUILD_CURL_EXE=OFF -DHTTP_ONLY=ON -DENABLE_MANUAL=OFF \
        -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
        -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DUSE_LIBIDN2=OFF \
        -DUSE_NGHTTP2=OFF -DCURL_ZSTD=OFF -DCURL_BROTLI=OFF -DCURL_ZLIB=ON -DZLIB_USE_STATIC_LIBS=ON
}

deps_build_libpng1.6() {
    local source_dir=$1
    deps_cmake_install libpng "$source_dir" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DZLIB_USE_STATIC_LIBS=ON
}

# JUCE's JPEG reader reaches into jpegint.h, which Debian's -dev package installs and upstream does not.
deps_build_libjpeg-turbo() {
    local source_dir=$1
    deps_cmake_install libjpeg-turbo "$source_dir" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
        -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm
    install -m 644 "$source_dir/jpegint.h" "$deps_prefix/include/"
}

# The catalogue's signatures are checked with libsodium; it builds with its own autotools, static only.
# Its source package ships no configure script: Debian makes it with autoreconf too.
deps_build_libsodium() {
    local source_dir=$1
    local build_dir=$deps_cache/build/libsodium
    rm -rf "$build_dir" && mkdir -p "$build_dir"
    [ -x "$source_dir/configure" ] || (cd "$source_dir" && deps_quietly libsodium autoreconf -fi)
    (cd "$build_dir" &&
        deps_quietly libsodium "$source_dir/configure" --host="$deps_triple" --prefix="$deps_prefix" \
            --disable-shared --enable-static --disable-dependency-tracking &&
        deps_quietly libsodium nice -n 15 make -j2 &&
        deps_quietly libsodium make install)
}

# The test servers' HTTP library, used as the single header its source ships.
deps_build_cpp-httplib() {
    local source_dir=$1
    install -D -m 644 "$source_dir/httplib.h" "$deps_prefix/include/httplib.h"
}

# GoogleTest from Debian's own source package as libgtest-dev installs it.
deps_build_googletest() {
    deps_cmake_install googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

# Header-only libraries need no build: their Debian headers and CMake packages are staged in the prefix
# so that the cross build never sees the build machine's /usr/include.
deps_stage_header_libraries() {
    mkdir -p "$deps_prefix/include" "$deps_prefix/share/cmake"
    cp -r /usr/include/CLI /usr/include/nlohmann "$deps_prefix/include/"
    cp -r /usr/share/cmake/CLI11 /usr/share/cmake/nlohmann_json "$deps_prefix/share/cmake/"
}

deps_build_all() {
    mkdir -p "$deps_prefix"
    deps_update_index
    local package version
    # zlib comes first from Debian's MinGW package; the order here is what links what.
    for package in expat curl libpng1.6 libjpeg-turbo libsodium cpp-httplib; do
        version=$(deps_debian_version "$package")
        if [ -z "$version" ]; then
            echo "No Debian 12 source of $package ${deps_upstream[$package]} found" >&2
            return 1
        fi
        deps_is_current "$package" "$version" && continue
        local started=$SECONDS
        deps_fetch "$package" "$version"
        "deps_build_$package" "$deps_cache/src/$package-$version"
        deps_mark_current "$package" "$version"
        echo "Built $package $version for Windows in $((SECONDS - started)) s"
    done
    local gtest_version
    gtest_version=$(dpkg-query -W -f='${Version}' googletest)
    if ! deps_is_current googletest "$gtest_version"; then
        deps_build_googletest
        deps_mark_current googletest "$gtest_version"
    fi
    deps_stage_header_libraries
}
