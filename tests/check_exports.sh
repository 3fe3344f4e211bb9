#!/bin/sh
# The solver library may define no dynamic symbols but its exported functions:
# anything else would tie clients to its internals. (VordaSetThreads and the
# others after it are additions beside the interface's operations.)
set -eu

lib="$1"
if ! command -v nm >/dev/null 2>&1; then
    echo "nm not found; cannot list the exports of $lib"
    exit 77
fi

expected="SetOnChangeState VordaCreate VordaDelete VordaGetDimentions
VordaGetDriverDataFromTS VordaGetDriverParameters VordaGetSideWallReflection
VordaGetSymmetry VordaGetTask VordaGetWalls VordaInit VordaResetSolver
VordaSetDriverParameters VordaSetSideWallReflection VordaSetSymmetry VordaSetTask
VordaSetWalls VordaStartSimulation VordaVersion VordadeInit
VordaSetThreads VordaStartBroadband VordaSetFaceWalls VordaGetFaceWalls
VordaInitSlab VordaSetSlabLink VordaGetSettleChange"

# Every defined dynamic symbol as "type name"; the exports are all code (T).
actual=$(nm -D --defined-only "$lib" | awk '{ print $(NF-1) " " $NF }' | LC_ALL=C sort)
wanted=$(for name in $expected; do echo "T $name"; done | LC_ALL=C sort)

if [ "$actual" != "$wanted" ]; then
    echo "Exported symbols of $lib differ from the interface."
    echo "--- expected"
    echo "$wanted"
    echo "--- found"
    echo "$actual"
    exit 1
fi
echo "$(echo "$actual" | wc -l) exported functions, as expected"
