# Sourced by the checks that look only at what the submission changed (scripts/check-standalone,
# scripts/check-format --changed): CI checked every file of the last submission it passed, so
# a file that has not changed since then holds still.
# submission_changes sets changed_files to the files that differ from the commit recorded in
# .ci/checked-base (the working tree against it, deleted files left out), or, when that commit
# is not in this clone's history, to those changed in the twelve hours up to the newest commit;
# changed_since says which, and changed_base is the commit (empty in the second case).
submission_changes() {
  changed_base=$(sed -n 's/^\([0-9a-f]\{7,40\}\)\([[:space:]].*\)\{0,1\}$/\1/p' .ci/checked-base 2>/dev/null | head -1)
  if [ -n "$changed_base" ] && git merge-base --is-ancestor "$changed_base" HEAD 2>/dev/null; then
    changed_since="since $(git rev-parse --short "$changed_base")"
    mapfile -t changed_files < <(git diff --name-only --diff-filter=d "$changed_base")
  else
    changed_base=""
    local newest
    newest=$(git log -1 --format=%ct 2>/dev/null || echo 0)
    changed_since="in the last commits' twelve hours"
    mapfile -t changed_files < <(git log --since="@$((newest - 12 * 3600))" --format= --name-only 2>/dev/null | awk 'NF && !seen[$0]++')
  fi
}
