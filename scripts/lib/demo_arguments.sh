# Sourced by scripts/demo: Certifier's command line for the demo. The demo's own options (the sample
# application, the breaker box, no load wait) come first; an option the user gives replaces the
# demo's, since Certifier takes each option once. The run goes on in another folder, so a relative
# --path is made absolute.
#
# vlm_demo_arguments SAMPLE_APP [user arguments...]: sets VLM_DEMO_ARGS to Certifier's arguments
# and VLM_DEMO_SHOWN to the same with the sample application's path shortened to its name.
vlm_demo_arguments() {
  local sample=$1
  shift
  local app=(--path "$sample") breaker=(--use_breaker) load=(--load_time_ms 0) user=()
  while (($#)); do
    case $1 in
      --path)
        app=()
        user+=("$1")
        if (($# > 1)); then
          shift
          user+=("$(vlm_absolute_path "$1")")
        fi
        ;;
      --path=*)
        app=()
        user+=("--path=$(vlm_absolute_path "${1#--path=}")")
        ;;
      --use_breaker) breaker=() user+=("$1") ;;
      --load_time_ms | --load_time_ms=*) load=() user+=("$1") ;;
      *) user+=("$1") ;;
    esac
    shift
  done
  VLM_DEMO_ARGS=("${app[@]}" "${breaker[@]}" "${load[@]}" "${user[@]}")
  VLM_DEMO_SHOWN=(${app[@]:+--path "$(basename "$sample")"} "${breaker[@]}" "${load[@]}" "${user[@]}")
}

vlm_absolute_path() {
  case $1 in
    /*) printf '%s\n' "$1" ;;
    *) printf '%s\n' "$PWD/$1" ;;
  esac
}
