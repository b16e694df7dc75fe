# The small plan of the scale-out tests (sourced): 1 track x 1 car x 2 modules x a 2 x 2
# grid, 20 s each.  write_plan DIR puts plan.json and the files it names into DIR.
write_plan() {
  local dir=$1 bin
  bin=$(dirname "$cli")
  mkdir -p "$dir"
  cp "$bin/Default.kpf" "$bin/Car/Light8.kcf" "$bin/Judgement/LightFollower.so" \
    "$bin/Judgement/CcdFollower.so" "$dir/"
  cat >"$dir/plan.json" <<'PLAN'
{"tracks": ["Default.kpf"], "cars": ["Light8.kcf"],
 "judges": ["LightFollower.so", "CcdFollower.so"],
 "params": {"FastCommand": [10500, 12500], "SteerGain": {"from": 0.9, "to": 1.1, "step": 0.2}},
 "time_s": 20, "laps": 1}
PLAN
}
