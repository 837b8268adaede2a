"""`cmake --install` into a staging folder, then the installed programs on their own:
they must find regsim, the catalogues and the examples below the prefix, not in the build."""
import os
import re
import shutil
import subprocess

import pytest
from pymodbus.client import ModbusTcpClient

from logged_process import LoggedProcess, free_port, free_range, wait_for_port
from regrelay_process import children_of

BUILD_DIR = os.environ.get("REGSIM_BUILD_DIR", os.path.join(os.path.dirname(__file__), "../../build"))
GUI = os.environ.get("REGSIM_GUI", "ON").upper() in ("ON", "1", "TRUE", "YES")
PROGRAMS = ["regsim", "regrelay", "regprobe", "regplant"]
# The Debian package the build makes: regsim-nox holds the programs without windows.
PACKAGE = "regsim" if GUI else "regsim-nox"


@pytest.fixture(scope="module")
def usr(tmp_path_factory):
    stage = tmp_path_factory.mktemp("stage")
    subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", "/usr"], check=True, capture_output=True,
                   timeout=120, env=dict(os.environ, DESTDIR=str(stage)))
    return stage / "usr"


def run_env(tmp_path, **extra):
    return dict(os.environ, XDG_CONFIG_HOME=str(tmp_path / "config"), XDG_STATE_HOME=str(tmp_path / "state"), **extra)


def test_layout(usr):
    expected = ["bin/regsim", "bin/regrelay", "bin/regprobe", "bin/regplant",
                "share/locale/de/LC_MESSAGES/regsim.mo", "share/locale/de/LC_MESSAGES/regrelay.mo",
                "share/locale/de/LC_MESSAGES/regprobe.mo", "share/locale/de/LC_MESSAGES/regplant.mo",
                "share/doc/regsim/regsim_ENG.html", "share/doc/regsim/regsim_DEU.html",
                f"share/doc/{PACKAGE}/copyright", f"share/doc/{PACKAGE}/changelog.gz",
                "share/doc/regsim/examples/plant.RSIM", "share/doc/regsim/examples/relay/relay.RRLY-D",
                "share/man/man1/regsim.1.gz", "share/man/man1/regrelay.1.gz",
                "share/man/man1/regprobe.1.gz", "share/man/man1/regplant.1.gz"]
    desktop = ["share/applications/regsim.desktop", "share/applications/regrelay.desktop",
               "share/mime/packages/regsim.xml", "share/icons/hicolor/scalable/apps/regsim.svg",
               "share/icons/hicolor/scalable/apps/regrelay.svg",
               "share/metainfo/regsim.metainfo.xml", "share/metainfo/regrelay.metainfo.xml"]
    missing = [f for f in expected + (desktop if GUI else []) if not (usr / f).is_file()]
    assert missing == []
    assert all(os.access(usr / "bin" / program, os.X_OK) for program in PROGRAMS)
    # Nothing of the build tree leaks in: catalogues and manual live only below share/.
    assert sorted(p.name for p in (usr / "bin").iterdir()) == sorted(PROGRAMS)
    if not GUI:
        assert not (usr / "share/applications").exists()


@pytest.mark.skipif(not GUI, reason="the desktop files come with the windows")
@pytest.mark.parametrize("program", ["regsim", "regrelay"])
def test_desktop_entry_names_an_installed_icon_and_the_program_draws_svg(usr, program):
    entry = (usr / f"share/applications/{program}.desktop").read_text()
    icon = re.search(r"^Icon=(.+)$", entry, re.M).group(1)
    assert (usr / f"share/icons/hicolor/scalable/apps/{icon}.svg").is_file()
    # Linked, Qt's SVG library brings the package's dependency on libqt6svg6, whose
    # plugins draw the tool bars' SVG icons.
    dynamic = subprocess.run(["readelf", "-d", usr / "bin" / program], capture_output=True, text=True,
                             check=True, timeout=20).stdout
    assert "[libQt6Svg.so.6]" in dynamic


@pytest.mark.parametrize("program", PROGRAMS)
def test_version_and_translated_help_from_the_installed_catalogue(usr, program, tmp_path):
    version = subprocess.run([usr / "bin" / program, "--version"], capture_output=True, text=True, timeout=20)
    assert version.returncode == 0
    assert re.fullmatch(rf"{program} \d+\.\d+\.\d+\n", version.stdout)
    german = subprocess.run([usr / "bin" / program, "--help"], capture_output=True, text=True, timeout=20,
                            env=run_env(tmp_path, LANGUAGE="de", LC_ALL="C.UTF-8"))
    assert german.returncode == 0 and german.stdout.startswith(f"Aufruf: {program}")


def test_installed_regsim_serves_the_installed_example(usr, tmp_path):
    port = free_port()
    plant = usr / "share/doc/regsim/examples/plant.RSIM"
    with LoggedProcess([usr / "bin/regsim", "--headless", str(plant), "1", str(port)], cwd=tmp_path,
                       env=run_env(tmp_path)) as emulator:
        emulator.wait_line("Emulator running")
        wait_for_port(port)
        client = ModbusTcpClient("127.0.0.1", port=port, timeout=2, retries=0)
        assert client.connect()
        try:
            assert client.read_holding_registers(1, 3, slave=1).registers == [1450, 1448, 2350]
        finally:
            client.close()


def test_installed_regrelay_starts_the_installed_regsim_for_the_installed_example(usr, tmp_path):
    # The installed project with free ports; its table names the emulator projects
    # relative to the documentation folder, which is where it runs.
    docs = usr / "share/doc/regsim"
    base = free_range(4)
    front = base + 3
    project = tmp_path / "relay.RRLY"
    text = (docs / "examples/relay/relay.RRLY").read_text()
    text = re.sub(r"TcpIpPort=\d+", f"TcpIpPort={front}", text)
    project.write_text(re.sub(r"RedirectIPPort=\d+", f"RedirectIPPort={base}", text))
    shutil.copy(docs / "examples/relay/relay.RRLY-D", tmp_path / "relay.RRLY-D")
    with LoggedProcess([usr / "bin/regrelay", "--headless", str(project)], cwd=docs,
                       env=run_env(tmp_path)) as relay:
        relay.wait_line("Regrelay: Modbus unit dispatcher")
        relay.wait_line(f"Routing port {front}: unit 1 to 127.0.0.1:{base}, unit 2 to 127.0.0.1:{base + 1}, "
                        f"unit 3 to 127.0.0.1:{base + 2}", deadline=30)
        # The emulators start serving two seconds after their start.
        for port in (base, base + 1, base + 2, front):
            wait_for_port(port)
        assert {os.path.realpath(f"/proc/{pid}/exe") for pid in children_of(relay.proc.pid)} == {
            os.path.realpath(usr / "bin/regsim")}
        client = ModbusTcpClient("127.0.0.1", port=front, timeout=3, retries=0)
        assert client.connect()
        try:
            # Register 0 of each example emulator holds its unit.
            for unit in (1, 2, 3):
                assert client.read_holding_registers(0, 1, slave=unit).registers == [unit]
        finally:
            client.close()
    assert relay.proc.returncode == 0


@pytest.mark.parametrize("program", PROGRAMS)
def test_help_and_manual_page_name_the_same_options_and_variables(usr, program):
    usage = subprocess.run([usr / "bin" / program, "--help"], capture_output=True, text=True, timeout=20,
                           env=dict(os.environ, LANGUAGE="en")).stdout
    source = subprocess.run(["gzip", "-dc", usr / f"share/man/man1/{program}.1.gz"], capture_output=True, text=True,
                            check=True, timeout=20).stdout
    page = source.replace("\\-", "-")
    options = lambda text: set(re.findall(r"--[a-z][a-z-]*", text))
    assert options(usage) == options(page)
    variables = set(re.findall(r"\b(?:XDG_[A-Z_]+|REGSIM_[A-Z]+|LANGUAGE|LC_ALL|LC_MESSAGES|LANG|SIG[A-Z]+)\b", usage))
    assert variables and variables <= set(re.findall(r"\b[A-Z][A-Z_]+\b", page))
    if shutil.which("groff"):
        lint = subprocess.run(["groff", "-man", "-ww", "-z"], input=source, capture_output=True,
                              text=True, timeout=20)
        assert lint.stderr == ""
