#!/usr/bin/env bash
# Checks the plug-in's LV2 description as hosts read it:
# - sord_validate against the LV2 vocabularies the system installs finds
#   nothing but the known shape of the framework's own description (below);
# - every choice's scale points carry the values a host must send, the whole
#   numbers of the parameter's own range, in order (REED of the upper engine is 1);
# - parameters stored in a unit name it, shares stored as 0..1 name none;
# - the maintainer's address is a mailto: address and a licence is named;
# - the 112 presets sit in seven banks of sixteen, one per category, each
#   with its host program number.
# Usage: lv2-description.sh LV2_FOLDER
set -euo pipefail
bundle="$1/Sorvane.lv2"
uri="https://ferncastle.studio/plugins/sorvane"
vocabularies=/usr/lib/lv2

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in sord_validate sordi; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps installs sordi)"
done
[ -d "$vocabularies/core.lv2" ] || fail "the LV2 vocabularies are missing in $vocabularies (scripts/install-deps installs lv2-dev)"

# Known errors, each from the framework's description of itself, none a host reads:
#   parameters carry port properties and port groups, which the core
#   vocabulary defines for ports only;
#   the editor's description lists "no user resize" as extension data and the
#   options interface as a feature.
known='Subject not in domain <http://lv2plug.in/ns/lv2core#Port>|Object not in range <http://lv2plug.in/ns/lv2core#(Feature|ExtensionData)>'
mapfile -t vocabulary_files < <(find "$vocabularies" -name '*.ttl' | sort)
report=$(sord_validate "${vocabulary_files[@]}" "$bundle"/*.ttl 2>&1 || true)
unknown=$(grep '^error' <<<"$report" | grep -Ev "$known" || true)
[ -z "$unknown" ] || fail "sord_validate: $(sort <<<"$unknown" | uniq -c)"

triples=$(sordi "$bundle/dsp.ttl" "file://$bundle/") || fail "dsp.ttl does not parse"
manifest=$(sordi "$bundle/manifest.ttl" "file://$bundle/") || fail "manifest.ttl does not parse"

lv2='http://lv2plug.in/ns/lv2core#'
rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'
rdfs='http://www.w3.org/2000/01/rdf-schema#'
units='http://lv2plug.in/ns/extensions/units#'

# Scale points: for each parameter, the values sorted must be min, min+1, ..., max.
awk -v lv2="$lv2" -v rdf="$rdf" '
  function value(literal) { sub(/^"/, "", literal); sub(/".*$/, "", literal); return literal }
  $2 == "<" lv2 "scalePoint>" { owner[$3] = $1; points[$1]++ }
  $2 == "<" rdf "value>" { v[$1] = value($3) }
  $2 == "<" lv2 "minimum>" { lo[$1] = value($3) }
  $2 == "<" lv2 "maximum>" { hi[$1] = value($3) }
  END {
    for (node in owner) {
      p = owner[node]; x = v[node]
      if (x !~ /^-?[0-9]+$/ || x + 0 < lo[p] + 0 || x + 0 > hi[p] + 0) { print "scale point " x " of " p " is not a value of " lo[p] ".." hi[p]; bad = 1 }
      seen[p, x + 0] = 1
    }
    for (p in points) {
      if (points[p] != hi[p] - lo[p] + 1) { print p " has " points[p] " scale points for " lo[p] ".." hi[p]; bad = 1 }
      for (x = lo[p]; x <= hi[p]; x++) if (! ((p, x) in seen)) { print p " lacks scale point " x; bad = 1 }
    }
    exit bad
  }' <<<"$triples" >&2 || fail "scale points"

reed=$(awk -v rdf="$rdf" -v rdfs="$rdfs" -v lv2="$lv2" -v p="<$uri:u_engine>" '
  $1 == p && $2 == "<" lv2 "scalePoint>" { mine[$3] = 1 }
  $2 == "<" rdfs "label>" && $3 == "\"REED\"" { reed[$1] = 1 }
  $2 == "<" rdf "value>" { v[$1] = $3 }
  END { for (n in mine) if (n in reed) print v[n] }' <<<"$triples")
[[ "$reed" == '"1"'* ]] || fail "REED of u_engine has the value $reed, not 1"

unit_of() { awk -v s="<$uri:$1>" -v u="<${units}unit>" '$1 == s && $2 == u { print $3 }' <<<"$triples"; }
for pair in u_level:db dr_level:db ec_time:s eq_midfreq:hz kb_tune:hz u_tune:cent u_bend:semitone12TET u_octave:oct kb_split:midiNote; do
  id=${pair%%:*}; want="<${units}${pair#*:}>"
  got=$(unit_of "$id")
  [ "$got" = "$want" ] || fail "$id has the unit '$got', not $want"
done
for id in rv_mix u_pan ch_mix; do
  [ -z "$(unit_of "$id")" ] || fail "$id is stored as 0..1 or -1..1 yet names a unit"
done

grep -q "<http://xmlns.com/foaf/0.1/mbox> <mailto:" <<<"$triples" || fail "the maintainer's address is no mailto: address"
grep -q "<http://usefulinc.com/ns/doap#license>" <<<"$triples" || fail "no licence"

# Presets: bank and index, and the index is the program the preset loads.
awk -v rdfs="$rdfs" -v lv2="$lv2" -v uri="$uri" '
  $2 == "<http://lv2plug.in/ns/ext/presets#bank>" { bank[$1] = $3; members[$3]++ }
  $2 == "<" lv2 "index>" { index_[$1] = $3 }
  $2 == "<" rdfs "label>" { label[$1] = $3 }
  $3 == "<http://lv2plug.in/ns/ext/presets#Preset>" { presets[$1] = 1; count++ }
  $2 == "<" uri ":Program>" { program[$1] = $3 }
  $2 == "<http://lv2plug.in/ns/ext/state#state>" { state[$1] = $3 }
  END {
    if (count != 112) { print count " presets, not 112"; bad = 1 }
    for (p in presets) {
      if (! (p in bank)) { print p " has no bank"; bad = 1; continue }
      if (! (bank[p] in label)) { print "bank " bank[p] " has no label"; bad = 1 }
      i = index_[p]; sub(/^"/, "", i); sub(/".*$/, "", i)
      n = program[state[p]]; sub(/^"/, "", n); sub(/".*$/, "", n)
      if (i == "" || i != n) { print p " has index " i " but loads program " n; bad = 1 }
    }
    banks = 0
    for (b in members) { banks++; if (members[b] != 16) { print "bank " b " holds " members[b] " presets"; bad = 1 } }
    if (banks != 7) { print banks " banks, not 7"; bad = 1 }
    exit bad
  }' <<<"$manifest" >&2 || fail "preset banks"

echo "LV2 description OK"
