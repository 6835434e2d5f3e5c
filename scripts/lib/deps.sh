# Sourced by scripts/test and scripts/demo: installs the Debian packages the build needs when any
# is missing. Nothing is downloaded from anywhere but Debian's archive.
VLM_PACKAGES=(cmake g++ make pkg-config libtclap-dev libjsoncpp-dev libssl-dev openssl
              googletest libgtest-dev libgmock-dev libbenchmark-dev iproute2 util-linux strace
              clang libclang-rt-14-dev
              libedit-dev         # Knobshell's line editing
              rapidjson-dev       # capture-report's streaming JSON reader, Certifier's framework messages
              libtinyxml2-dev     # the tests: JUnit reports read back, the oracle of their bytes
              libxml2-utils       # xmllint: the tests check the JUnit reports against their schema
              help2man            # the manual pages, from the programs' own --help
              dpkg-dev lintian    # the .deb packages: library dependencies (dpkg-shlibdeps), checks
              man-db              # the tests render the manual pages with man
              time                # /usr/bin/time: capture-report's benchmark measures peak memory
              ccache)             # keeps compiled objects between runs of scripts/test
# The Windows stage's cross-build and its runs under Wine, installed only when that stage runs.
VLM_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix  # the 64-bit Windows compilers with POSIX threads
                      wine64                      # runs the Windows suites
                      xvfb xauth                  # a display for the suites that need one (xvfb-run)
                      osslsigncode                # Authenticode signatures for the loader's tests
                      socat                       # two linked pseudo-terminals: a serial cable
                      bsdutils)                   # script: a terminal for the console suites

# vlm_install_deps [PACKAGES...]: installs those of the packages (VLM_PACKAGES by default) that are
# missing.
vlm_install_deps() {
  local missing=()
  local p wanted=("$@")
  ((${#wanted[@]})) || wanted=("${VLM_PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "==> installing missing packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# The compiler goes through ccache when it is there. Paths are hashed relative to the checkout, so
# a fresh clone elsewhere reuses what an earlier run compiled; a change of any input still misses.
# Called in the shell that builds (not in a $(...)): ccache reads the variables from the
# environment of every compiler the build starts. Sets VLM_CACHE_FLAGS to cmake's options.
vlm_use_compiler_cache() {
  VLM_CACHE_FLAGS=()
  command -v ccache >/dev/null || return 0
  export CCACHE_BASEDIR="$VLM_ROOT" CCACHE_NOHASHDIR=1
  VLM_CACHE_FLAGS=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
}

# vlm_configure_build DIR [cmake options...]: configure (once) and build everything in DIR.
vlm_configure_build() {
  local dir=$1
  shift
  vlm_use_compiler_cache
  cmake -S "$VLM_ROOT" -B "$dir" -DVLM_SKIP_DIRS= "${VLM_CACHE_FLAGS[@]}" "$@" >/dev/null &&
    cmake --build "$dir" -j"$(nproc)"
}
