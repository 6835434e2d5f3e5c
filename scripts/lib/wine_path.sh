# Sourced by the scripts that run Windows programs under Wine.
#
# vlm_wine_path PATH: PATH of this machine as a Windows program under Wine names it, on drive Z:
# (the root of the file system), with backslashes.
vlm_wine_path() {
  printf 'Z:%s' "$(printf '%s' "$1" | tr '/' '\\')"
}
