#!/usr/bin/env bash
# Takes the README's screenshots under a virtual X server: the main window serving the
# example while a master writes, the 16-bit editor, the test settings dialog, a project
# learnt from a capture (dumpcap on the loopback interface: run as root), the four
# tables of a device model on their pages, the generator dialog, and the
# dispatcher running the relay example's three units, and both main windows at their first
# start's size in German. Writes docs/*.png.
# Needs xvfb, xauth, xdotool and imagemagick (scripts/install-deps.sh installs them).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if [ -z "${SCREENSHOT_DISPLAY_READY:-}" ]; then
  SCREENSHOT_DISPLAY_READY=1 exec xvfb-run -a -s "-screen 0 1280x900x24" "$0" "$@"
fi
port=${PORT:-15020}
work=$(mktemp -d)
trap 'kill "${pid:-}" "${master:-}" "${relay:-}" 2>/dev/null || true; rm -rf "$work" build/bin/Regsim-[123].ini build/bin/Regrelay.ini' EXIT
# A roomier placement than the first start's, in the instance's own settings file.
printf '[MainFrm]\r\nNormPos=20,20,980,800\r\nPageControlRegisters_Height=420\r\n' > build/bin/Regsim-1.ini
cp examples/plant.RSIM* "$work"/
XDG_CONFIG_HOME="$work" build/bin/regsim --view-request "$work/plant.RSIM" 1 "$port" &
pid=$!
# A master that writes the pump's speed and the tank level while the window shows them.
/usr/bin/python3 - "$port" <<'PY' &
import socket, sys, time
from pymodbus.client import ModbusTcpClient
port = int(sys.argv[1])
for _ in range(100):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
        break
    except OSError:
        time.sleep(0.1)
c = ModbusTcpClient("127.0.0.1", port=port, timeout=2, retries=0)
c.connect()
for i in range(120):
    c.write_registers(1, [1400 + i % 100, 1380 + i % 90], slave=1)
    c.read_holding_registers(0, 10, slave=1)
    c.write_coil(0, i % 2 == 0, slave=1)
    time.sleep(0.05)
PY
master=$!
sleep 4.5
import -window root -crop 962x782+19+19 docs/main-window.png
window=$(xdotool search --name "plant - 1 - Regsim" | head -1)
# Middle click on register 3's "Binary" cell opens the 16-bit editor at the pointer.
xdotool mousemove --window "$window" 460 150 click 2 &
sleep 1.5
import -window root -crop 480x200+240+90 docs/bit-editor.png
xdotool key Escape
wait "$master" || true
kill "$pid"
wait "$pid" || true

# The test settings dialog over the example with a few settings on; the instance number
# without a port opens the project and waits for Run.
cp examples/plant.RSIM-[RBS] "$work"/
sed 's/\r$//' examples/plant.RSIM | sed '/^\[ComPort\]/,$d' | sed '$d' > "$work/plant.RSIM"
printf '\n[Simulation]\nResponseDelay=250\nResponseJitter=50\nNoAnswerPercent=2.5\nExceptionCode=6\nExceptionFunctions=3,16\nExceptionAddresses=100-199\nCloseEveryNth=0\nWordOrder=HighWordFirst\nCaptureEnabled=TRUE\nCaptureFile=/tmp/plant.pcap\nCaptureLimitMiB=64\nRtuOverTcpPort=1503\n' >> "$work/plant.RSIM"
XDG_CONFIG_HOME="$work" build/bin/regsim "$work/plant.RSIM" 1 wait &
pid=$!
window=$(xdotool search --sync --name "plant - 1 - Regsim" | head -1)
sleep 1
# The Simulation button, after Run/Stop on the tool bar.
xdotool mousemove --window "$window" 284 19 click 1
dialog=$(xdotool search --sync --name "^Simulation$" | head -1)
sleep 0.5
import -window "$dialog" docs/simulation.png
xdotool key Escape
kill "$pid"
wait "$pid" || true

# A project learnt from a capture of pymodbus's own device, open in the window: the Info
# column tells how each register was seen.
printf '[MainFrm]\r\nNormPos=20,20,980,800\r\nPageControlRegisters_Height=420\r\n' > build/bin/Regsim-1.ini
learnport=$(/usr/bin/python3 - "$work/field.pcapng" <<'PY'
import sys
sys.path.insert(0, "tests/e2e")
from pymodbus.client import ModbusTcpClient
from modbus_capture import READS, dumpcap, pymodbus_device, write_then_read
with pymodbus_device() as port, dumpcap(sys.argv[1], port):
    client = ModbusTcpClient("127.0.0.1", port=port, timeout=2, retries=0)
    client.connect()
    for _ in range(3):
        write_then_read({1: client, 3: client}, READS)
    client.close()
print(port)
PY
)
build/bin/regsim --learn "$work/field.pcapng" --port "$learnport" --unit 1 --output "$work/learnt.RSIM" > /dev/null
XDG_CONFIG_HOME="$work" build/bin/regsim "$work/learnt.RSIM" 1 wait &
pid=$!
window=$(xdotool search --sync --name "learnt - 1 - Regsim" | head -1)
sleep 2
import -window root -crop 962x782+19+19 docs/learnt-project.png
kill "$pid"
wait "$pid" || true
rm -f build/bin/Regsim-1.ini
# The generator dialog over three registers of the example that already move: a sine
# over registers 4 to 9 (float32), opened from the register table's row menu.
cp examples/plant.RSIM-[RBS] "$work"/
sed 's/\r$//' examples/plant.RSIM > "$work/plant.RSIM"
printf '\n[Generators]\nTickMs=100\nholding:4=sine:offset=50,amplitude=10,period=60s,phase=0,type=float32\nholding:6=sine:offset=50,amplitude=10,period=60s,phase=0,type=float32\nholding:8=sine:offset=50,amplitude=10,period=60s,phase=0,type=float32\n' >> "$work/plant.RSIM"
XDG_CONFIG_HOME="$work" build/bin/regsim "$work/plant.RSIM" 1 wait &
pid=$!
window=$(xdotool search --sync --name "plant - 1 - Regsim" | head -1)
sleep 1
# Register 4's row, then the third item of its menu, "Generator…".
xdotool mousemove --window "$window" 60 166 click 1 click 3
sleep 0.5
xdotool key Down Down Down Return
dialog=$(xdotool search --sync --name "^Generator$" | head -1)
sleep 0.5
import -window "$dialog" docs/generator.png
xdotool key Escape
kill "$pid"
wait "$pid" || true

# The dispatcher, from the repository root (the example's rows name their projects from
# there): Run (F9) starts the three emulators minimized, then a master reads each unit.
printf '[MainFrm]\r\nLeft=20\r\nTop=20\r\nWidth=640\r\nHeight=440\r\n' > build/bin/Regrelay.ini
XDG_CONFIG_HOME="$work" XDG_STATE_HOME="$work/state" build/bin/regrelay examples/relay/relay.RRLY &
relay=$!
window=$(xdotool search --sync --name "relay - Regrelay" | head -1)
xdotool windowfocus --sync "$window" key --clearmodifiers F9
/usr/bin/python3 - <<'PY'
import socket, time
from pymodbus.client import ModbusTcpClient
for _ in range(300):
    try:
        socket.create_connection(("127.0.0.1", 5020), timeout=0.5).close()
        break
    except OSError:
        time.sleep(0.1)
c = ModbusTcpClient("127.0.0.1", port=5020, timeout=3, retries=0)
c.connect()
for unit in (1, 2, 3):
    c.read_holding_registers(0, 4, slave=unit)
c.close()
PY
sleep 1
# Without a window manager the minimized emulators still map their windows: the
# dispatcher's goes on top of them.
xdotool windowraise "$window"
sleep 0.5
import -window root -crop 640x440+20+20 docs/dispatcher-window.png
xdotool windowfocus --sync "$window" key --clearmodifiers ctrl+F2
sleep 2
kill "$relay"
wait "$relay" || true

# The device model: the plant with input registers and discrete inputs of their own and a
# map with a gap and a read-only range; each pane's two pages, shot in turn, side by side.
cp examples/plant.RSIM-[RBS] "$work"/
sed 's/\r$//' examples/plant.RSIM | sed '/^\[ComPort\]/,$d' | sed '$d' \
  | sed 's/^NumBits=.*/&\nInputRegisters=Own\nNumInputRegisters=12\nDiscreteInputs=Own\nNumDiscreteInputs=8/' > "$work/plant.RSIM"
printf '\n[AccessMap]\nGaps.holding=20-29\nReadOnly.holding=1-3\nGaps.coils=8-11\n' >> "$work/plant.RSIM"
/usr/bin/python3 - "$work/plant" <<'PY'
import struct
import sys
base = sys.argv[1]
inputs = [("Flow FT1 [l/min]", 1520), ("Flow FT2 [l/min]", 1498), ("Pressure PT1 [mbar]", 2875),
          ("Pressure PT2 [mbar]", 2790), ("Temperature TT1 [0.1 C]", 215), ("Temperature TT2 [0.1 C]", 198),
          ("Level LT1 [mm]", 1840), ("Level LT2 [mm]", 920), ("Motor M1 current [0.1 A]", 142),
          ("Motor M2 current [0.1 A]", 0), ("Firmware version", 0x0203), ("Serial number", 4711)]
def views(i):
    # DWord and Float over this register and the next, low word first, as the window shows them.
    v = inputs[i][1]
    d = v + 65536 * (inputs[i + 1][1] if i + 1 < len(inputs) else 0)
    f = struct.unpack("<f", struct.pack("<I", d))[0]
    return f"{v};{v - 65536 if v > 32767 else v};{d};{f:.8G};{v:04X};{v:016b}"
lines = ["No;Value;Word;DWord;Float;Hex;Binary;Info"]
lines += [f"{i};{views(i)};{info}" for i, (info, v) in enumerate(inputs)]
lines.append(f"{len(inputs)};;;;;;;")
open(base + ".RSIM-I", "w", newline="").write("\r\n".join(lines) + "\r\n")
bits = [("Pump P1 running", 1), ("Pump P2 running", 0), ("Valve V1 open", 1), ("Valve V2 open", 0),
        ("Level LT1 high", 0), ("Level LT2 low", 1), ("Door closed", 1), ("Emergency stop", 0)]
lines = ["No;Binary;Info"] + [f"{i};{b};{info}" for i, (info, b) in enumerate(bits)]
open(base + ".RSIM-D", "w", newline="").write("\r\n".join(lines) + "\r\n")
PY
printf '[MainFrm]\r\nNormPos=20,20,980,800\r\nPageControlRegisters_Height=420\r\n' > build/bin/Regsim-1.ini
XDG_CONFIG_HOME="$work" build/bin/regsim "$work/plant.RSIM" 1 wait &
pid=$!
window=$(xdotool search --sync --name "plant - 1 - Regsim" | head -1)
sleep 1.5
import -window root -crop 962x782+19+19 "$work/pages-first.png"
# The second tab of each pane: "Input registers", "Discrete inputs".
xdotool mousemove --window "$window" 186 56 click 1
xdotool mousemove --window "$window" 114 557 click 1
sleep 0.5
import -window root -crop 962x782+19+19 "$work/pages-second.png"
convert "$work/pages-first.png" "$work/pages-second.png" -resize 70% +append docs/device-pages.png
kill "$pid"
wait "$pid" || true

# Both main windows at the size of a first start, in German: every tool-bar button fits.
rm -f build/bin/Regsim-1.ini build/bin/Regrelay.ini
cp examples/plant.RSIM* "$work"/
LANGUAGE=de LC_ALL=C.UTF-8 XDG_CONFIG_HOME="$work" build/bin/regsim "$work/plant.RSIM" 1 "$port" &
pid=$!
window=$(xdotool search --sync --name "plant - 1 - Regsim" | head -1)
sleep 3.5
import -window "$window" docs/main-window-de.png
kill "$pid"
wait "$pid" || true
LANGUAGE=de LC_ALL=C.UTF-8 XDG_CONFIG_HOME="$work" XDG_STATE_HOME="$work/state" build/bin/regrelay examples/relay/relay.RRLY &
relay=$!
window=$(xdotool search --sync --name "relay - Regrelay" | head -1)
sleep 1
import -window "$window" docs/dispatcher-window-de.png
kill "$relay"
wait "$relay" || true
