#!/usr/bin/env bash
# Tests of tools/check-layers.
#   check_layers_test.sh SOURCE_DIR real      the app's own tree passes
#   check_layers_test.sh SOURCE_DIR planted   copies of the tree with one upward include each
#                                             fail, and the report names that include
set -euo pipefail

source_dir="$1"
mode="$2"
check="$source_dir/tools/check-layers"

case "$mode" in
real)
    "$check" "$source_dir/app"
    ;;
planted)
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    # Each case: the file that gets the include, the include as written, and the words the
    # report must hold. The bare names are found through the header folders, as the compiler
    # finds them; a relative path is folded like the compiler folds it.
    cases=(
        "core/clock.h|features/ledger/transaction_repository.h|layer core may not include layer features/ledger"
        "ui/theme.h|root_app.h|(shell/root_app.h) (layer ui may not include layer shell)"
        "features/customers/customer_search.cpp|transaction_repository.h|(layer features/customers may not include layer features/ledger)"
        "database/app_database.cpp|../ui/theme.h|(ui/theme.h) (layer database may not include layer ui)"
        "features/business/business_rules.h|../auth/auth_controller.h|layer features/business may not include layer features/auth"
    )
    # What the check says of the tree as it stands (the "real" mode judges that); each case
    # must add exactly its own line to it.
    cp -r "$source_dir/app" "$work/app"
    baseline="$("$check" "$work/app" 2>&1 || true)"
    failures=0
    for c in "${cases[@]}"; do
        IFS='|' read -r file include expected <<<"$c"
        rm -rf "$work/app"
        cp -r "$source_dir/app" "$work/app"
        [ -f "$work/app/$file" ] || { echo "FAIL: fixture file $file is gone"; failures=1; continue; }
        printf '#include "%s"\n' "$include" >>"$work/app/$file"
        line="$(wc -l <"$work/app/$file")"
        set +e
        report="$("$check" "$work/app" 2>&1)"
        rc=$?
        set -e
        if [ "$rc" -ne 1 ]; then
            echo "FAIL: $file including $include: exit code $rc, expected 1"
            failures=1
        elif ! grep -qF "$file:$line: includes $include" <<<"$report" ||
            ! grep -qF "$expected" <<<"$report"; then
            echo "FAIL: $file including $include: the report does not name it:"
            echo "$report"
            failures=1
        elif [ "$(diff <(echo "$baseline" | grep -v '^check-layers:') <(echo "$report") |
            grep -c '^[<>]')" -ne 1 ]; then
            echo "FAIL: $file including $include: other lines reported:"
            echo "$report"
            failures=1
        fi
    done
    # A header beside the file, or of a lower layer by bare name, stays allowed.
    rm -rf "$work/app"
    cp -r "$source_dir/app" "$work/app"
    printf '#include "clock.h"\n#include "theme.h"\n' >>"$work/app/features/customers/customer_search.cpp"
    if [ "$("$check" "$work/app" 2>&1 || true)" != "$baseline" ]; then
        echo "FAIL: downward bare includes were refused"
        failures=1
    fi
    exit "$failures"
    ;;
*)
    echo "usage: check_layers_test.sh SOURCE_DIR real|planted" >&2
    exit 2
    ;;
esac
