# Sourced by .ci/run and scripts/repeat-under-load.sh: the tests the sanitizer pass leaves out, as a
# ctest -E regular expression in $sanitizer_exclude. Left out, as they run no compiled code of ours:
#   tools_*          the Python test servers' own unit tests
#   library_graph_*  CMake configure runs over stand-in library graphs
#   folder_order_*   CMake script runs of the folder order check (stand-in trees and the real one)
#   script_*         the test bed's and CI's shell scripts on throw-away repositories
#   *_otherfonts     widget tests run again under another fontconfig file; their originals run here
# and one timing check:
#   tst_fileplayback fourteen files decoded at once against the wall clock; the sanitizers' slowdown
#                    ends them past its tolerance (its decoders run under tst_localplayback here)
# Tests that other branches add wait in `pending` until they have run clean under this pass.
# tst_splashWebPage, tst_splashModule: Chromium inside Qt WebEngine leaves a few allocations at exit,
# stacks without a frame of ours; they wait here until those are told apart from ours by a narrow
# suppression (tst_splashModule's cases without the web module have not run under this pass yet).
pending="tst_splashWebPage|tst_splashModule"
# shellcheck disable=SC2034
sanitizer_exclude="^(tools_|library_graph_|folder_order_|script_|tst_fileplayback\$|.*_otherfonts\$${pending:+|$pending})"
