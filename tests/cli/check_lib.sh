# The checks of the command-line suites: each counts into $passes or
# $failures and shows the output of a failed command. Needs $work, the
# suite's scratch folder (the last command's output goes to $work/out, err).
failures=0
passes=0

pass() { passes=$((passes + 1)); }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

check() { # check NAME EXPECTED_CODE COMMAND...
    local name=$1 expected=$2
    shift 2
    "$@" >"$work/out" 2>"$work/err"
    local code=$?
    if [ "$code" -ne "$expected" ]; then
        fail "$name: exit $code, expected $expected"
        sed 's/^/  | /' "$work/out" "$work/err" | head -20
    else pass; fi
}
contains() { # contains NAME FILE TEXT
    if grep -q -- "$3" "$2"; then pass; else
        fail "$1: '$3' not in $2"
        sed 's/^/  | /' "$2" | head -20
    fi
}
lacks() { # lacks NAME FILE TEXT
    if grep -q -- "$3" "$2"; then fail "$1: '$3' in $2"; sed 's/^/  | /' "$2" | head -20; else pass; fi
}
