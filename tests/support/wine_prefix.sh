# Sourced by the tests that run Windows programs under wine on an X display
# of their own (xvfb-run). Every process of a wine prefix shares one
# wineserver, and the first process of a server fixes the display that its
# windows, and its OpenGL, go to: a server started by a test without a
# display leaves a later game with no graphics driver at all. So such a test
# takes a prefix of its own beside the shared one.
#
# osprey_own_wine_prefix DIR: makes DIR/prefix from the shared prefix
# OSPREY_WINEPREFIX (its registry and device links copied, its drive C
# linked, so nothing is booted again) and points OSPREY_WINEPREFIX at it.
# Without a booted shared prefix nothing changes. The caller ends the
# prefix's server when it is done: WINEPREFIX=DIR/prefix wineserver -k.
osprey_own_wine_prefix() {
  local work="$1" shared="${OSPREY_WINEPREFIX:-}"
  [ -n "$shared" ] && [ -d "$shared/drive_c" ] || return 0
  local prefix="$work/prefix"
  mkdir -p "$prefix"
  cp -a "$shared"/*.reg "$shared/dosdevices" "$prefix"/
  [ -f "$shared/.update-timestamp" ] && cp -a "$shared/.update-timestamp" "$prefix"/
  ln -s "$shared/drive_c" "$prefix/drive_c"
  export OSPREY_WINEPREFIX="$prefix"
}
