#!/bin/sh
# The Qrib under Talisman. Talisman runs a native door on a pseudo-terminal as
# its standard input and output and writes DOOR32.SYS for the node; the door
# entry runs this script with the node number. QRIB_DIR is the door's
# directory (its board and screens), TALISMAN_NODES the directory that holds
# the nodes' drop-file directories; qrib must be on the PATH.
NODE=$1
cd "${QRIB_DIR:-/opt/qrib}" || exit 1
exec qrib --drop "${TALISMAN_NODES:-/opt/talisman/temp}/${NODE}/door32.sys"
