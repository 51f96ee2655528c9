# Sourced by the scripts that build, test or package: the tree holds file names in UTF-8 (a
# shipped folder has a Chinese name), and tools that convert names by the locale (CPack's
# archive writer, Python) fail under a non-UTF-8 one, as on a minimal system with LANG unset.
case "$(locale charmap 2>/dev/null)" in
UTF-8) ;;
*) export LC_ALL=C.UTF-8 ;;
esac
