#!/bin/sh
# The Qrib under Magicka. Magicka runs a native door's script with the node
# number and, in socket mode, the socket's descriptor; DOOR32.SYS in the
# node's directory names that socket too, with comm type 2, so the door takes
# it with its telnet layer on. QRIB_DIR is the door's directory (its board
# and screens), MAGICKA_DIR the BBS's; qrib must be on the PATH.
NODE=$1
cd "${QRIB_DIR:-/opt/qrib}" || exit 1
exec qrib --drop "${MAGICKA_DIR:-/opt/magicka}/node${NODE}/door32.sys"
