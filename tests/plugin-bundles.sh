#!/usr/bin/env bash
# Checks the built plug-in bundles the way a host finds them: lv2ls must list
# the instrument when LV2_PATH names the bundle's folder, lv2info must show a
# MIDI input and a stereo output, and the VST3 bundle must hold its binary.
# Usage: plugin-bundles.sh LV2_FOLDER VST3_BUNDLE
set -euo pipefail
lv2_dir="$1"
vst3_bundle="$2"
uri="https://ferncastle.studio/plugins/sorvane"

fail() { echo "FAIL: $*" >&2; exit 1; }

listed=$(LV2_PATH="$lv2_dir" lv2ls)
grep -qx "$uri" <<<"$listed" || fail "lv2ls does not list $uri (got: $listed)"

info=$(LV2_PATH="$lv2_dir" lv2info "$uri")
grep -q "Name: *Sorvane" <<<"$info" || fail "lv2info shows no name Sorvane"
audio_out=$(grep -c "Symbol: *audio_out_" <<<"$info" || true)
[ "$audio_out" -eq 2 ] || fail "expected 2 audio outputs, lv2info shows $audio_out"
grep -q "Symbol: *audio_in" <<<"$info" && fail "the instrument must have no audio input"
grep -q "Designation: *http://lv2plug.in/ns/ext/port-groups#left" <<<"$info" || fail "no left output"
grep -q "Designation: *http://lv2plug.in/ns/ext/port-groups#right" <<<"$info" || fail "no right output"

# lv2info does not print atom:supports, so read the port description itself.
ttl="$lv2_dir/Sorvane.lv2/dsp.ttl"
awk '/lv2:InputPort/ { input = 1 } /atom:supports/ && input { supports = 1 } /midi:MidiEvent/ && supports { found = 1 } END { exit found ? 0 : 1 }' "$ttl" \
  || fail "the atom input port does not take MIDI events"

[ -f "$vst3_bundle/Contents/x86_64-linux/Sorvane.so" ] || fail "VST3 binary missing in $vst3_bundle"
echo "plug-in bundles OK"
