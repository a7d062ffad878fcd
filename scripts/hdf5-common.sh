# What scripts/build-hdf5.sh and scripts/build-hdf5-mingw.sh share; sourced by both, not run.
# Sets debian_version (e.g. 1.10.8+repack1-1), upstream (1.10.8) and cache (the user's cache folder).

debian_version="$(dpkg-query -W -f='${Version}' libhdf5-dev)"
upstream="${debian_version%%[+-]*}"
# CI may run without HOME set: then the account's home.
cache="${XDG_CACHE_HOME:-${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}/.cache}"

# Prints `dest` and ends the script when it holds the build that `stamp` names. Otherwise takes the
# lock beside it (concurrent builds wait for one another) and looks again, since the build may have
# been made while waiting; returns holding the lock when there is still none.
hdf5_use_cached_build() {
  local dest="$1" stamp="$2"
  if [ -f "$dest/velmar-build.txt" ] && [ "$(cat "$dest/velmar-build.txt")" = "$stamp" ]; then
    echo "$dest"
    exit 0
  fi
  mkdir -p "$(dirname "$dest")"
  exec 9>"$dest.lock"
  flock 9
  if [ -f "$dest/velmar-build.txt" ] && [ "$(cat "$dest/velmar-build.txt")" = "$stamp" ]; then
    echo "$dest"
    exit 0
  fi
}

# Fetches Debian's hdf5 source package into the current folder and prints the folder it unpacked to.
# Debian's deb-src index is fetched for this one download into a sources list, package lists and cache
# of our own under `work`: the system's apt sources, lists and caches stay as they were, and no root is
# needed. `name` prefixes the error lines.
hdf5_fetch_source() {
  local work="$1" name="$2" codename src
  codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
  mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $codename main" \
    >"$work/apt/sources.list"
  local -a apt_own=(-o Dir::Etc::SourceList="$work/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache" -o APT::Sandbox::User="$(id -un)")
  apt-get "${apt_own[@]}" update -qq >source.log 2>&1 || { cat source.log >&2; return 1; }
  # The installed revision; else the archive's current one, if it is still the same upstream version.
  if ! apt-get "${apt_own[@]}" source -qq "hdf5=$debian_version" >>source.log 2>&1; then
    apt-get "${apt_own[@]}" source -qq hdf5 >>source.log 2>&1 || { cat source.log >&2; return 1; }
  fi
  src="$(find . -maxdepth 1 -type d -name "hdf5-$upstream*" | head -n 1)"
  [ -n "$src" ] || { echo "$name: Debian's hdf5 source is not version $upstream" >&2; return 1; }
  echo "$src"
}
