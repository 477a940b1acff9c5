# Sourced by every test script that starts the product's code: points every folder the
# product reads at the test's own, as tests/support/ProductFolders.h does for the C++ tests:
#   HOME                      ROOT/home
#   XDG_CONFIG_HOME           ROOT/home/.config (the user data and the program's settings)
#   XDG_RUNTIME_DIR           ROOT/run (private, as the system makes it; desktop libraries write there)
#   SORVANE_COMMON_DATA_DIR   COMMON when given, else ROOT/common (the factory presets)
# Usage: use_product_folders ROOT [COMMON]
use_product_folders() {
    export HOME="$1/home"
    export XDG_CONFIG_HOME="$HOME/.config"
    export XDG_RUNTIME_DIR="$1/run"
    export SORVANE_COMMON_DATA_DIR="${2:-$1/common}"
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$SORVANE_COMMON_DATA_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
}
