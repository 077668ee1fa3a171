# Sourced by ./run, ./test and bench/run: makes sure the Debian packages the build needs are installed.
# As root it installs what is missing; otherwise it names the missing packages and stops.

# What building and running the console and the page need (./run).
PICKATTR_PACKAGES=(cmake ninja-build g++ pkg-config util-linux libsqlite3-dev nlohmann-json3-dev libedit-dev
                   libcairo2-dev libpng-dev fonts-dejavu-core libxml2-dev libcpp-httplib-dev libboost-dev)
# What the tests and the benchmarks need besides (./test, bench/run): GoogleTest, Google Benchmark, the
# browser the page is tested in, an independent DXF reader whose audit checks the drawings SAVE writes
# (python3-ezdxf, tests/interop), and clang-format.
PICKATTR_TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev chromium chromium-driver python3
                        python3-selenium python3-ezdxf clang-format)

# ensure_packages [more packages...]: PICKATTR_PACKAGES and the ones given.
ensure_packages() {
  local missing=() pkg
  for pkg in "${PICKATTR_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing ${missing[*]} ..." >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >&2
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# Number of parallel build jobs: every core.
build_jobs() { nproc 2>/dev/null || echo 2; }

# configure_and_build DIR [cmake options...] -- [build arguments...]: configures DIR unless it is configured
# already (the build re-runs CMake itself when a CMakeLists.txt changed), then builds, holding the lock
# DIR/.build.lock throughout: two scripts started at once on one checkout build one after the other instead
# of into each other, and one killed mid-build leaves the next a tree that ninja simply finishes.
configure_and_build() {
  local dir=$1 options=()
  shift
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  mkdir -p "$dir"
  (
    flock 9
    # A folder that ./run configured before GoogleTest was installed has no test suites: ./test, which sets
    # PICKATTR_WANT_TESTS, configures it again.
    if [ ! -f "$dir/build.ninja" ] ||
       { [ -n "${PICKATTR_WANT_TESTS:-}" ] && ! grep -q '^GTest_DIR:PATH=/' "$dir/CMakeCache.txt"; }; then
      cmake -S . -B "$dir" -G Ninja "${options[@]}" || exit 1
    fi
    cmake --build "$dir" -j "$(build_jobs)" "$@"
  ) 9>"$dir/.build.lock"
}

# The libFuzzer targets and their seeds (docs/fuzzing.md). fuzz_seeds TARGET names the folder of its seeds.
PICKATTR_FUZZ_TARGETS=(design_fuzz keyin_fuzz rsc_fuzz journal_fuzz dxf_fuzz)
fuzz_seeds() {
  case "$1" in
    dxf_fuzz) echo tests/fixtures/dxf ;;
    *) echo "fuzz/corpus/${1%_fuzz}" ;;
  esac
}

# build_fuzz_targets [TARGET...]: builds the fuzz targets (every one when none is named) in build-fuzz/ with
# clang, ASan and UBSan, installing clang and its libFuzzer runtime when they are missing.
build_fuzz_targets() {
  ensure_packages clang libclang-rt-14-dev
  local targets=("$@")
  [ ${#targets[@]} -eq 0 ] && targets=("${PICKATTR_FUZZ_TARGETS[@]}")
  CC=clang CXX=clang++ configure_and_build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPICKATTR_FUZZ=ON \
    -DPICKATTR_TESTS=OFF -DPICKATTR_WERROR=OFF -- --target "${targets[@]}"
}
