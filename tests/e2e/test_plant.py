"""regplant on real dispatcher projects: the manifests read back with a YAML reader, carry
each row's project byte for byte, and refuse what a cluster could not run."""
import os
import subprocess

import pytest

import plant_manifests
from regsim_process import BIN_DIR, EXAMPLES, PROJECT_FILES, SOURCE_DIR, copy_project

PLANT = os.path.join(BIN_DIR, "regplant")


def regplant(*args, cwd):
    return subprocess.run([PLANT, *args], capture_output=True, timeout=20, cwd=cwd,
                          env=dict(os.environ, LANGUAGE="en"))


def write_table(path, lines):
    with open(path, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode())


def test_the_example_relay_becomes_three_emulators_with_their_projects():
    made = regplant("examples/relay/relay.RRLY", cwd=SOURCE_DIR)
    assert made.returncode == 0, made.stderr
    docs = plant_manifests.load(made.stdout)
    emulators = plant_manifests.check_objects(docs)
    assert sorted(emulators) == ["relay-unit-1", "relay-unit-2", "relay-unit-3"]
    for name, project in [("relay-unit-1", "boiler"), ("relay-unit-2", "pump"), ("relay-unit-3", "tank")]:
        unit, path, files = emulators[name]
        assert unit == int(name[-1]) and path == f"/projects/{project}.RSIM"
        for ext in PROJECT_FILES:
            with open(os.path.join(EXAMPLES, "relay", project + ext), "rb") as f:
                assert files[project + ext] == f.read()
    deployment = plant_manifests.by_kind(docs, "Deployment")["relay-unit-1"]
    assert deployment["spec"]["template"]["spec"]["containers"][0]["image"] == "localhost/regsim:1.6.0"


def test_rows_share_projects_repeat_units_and_skip_rows_without_a_unit(tmp_path):
    copy_project(os.path.join(EXAMPLES, "plant"), tmp_path, "Kessel Süd")
    os.mkdir(tmp_path / "b")
    copy_project(os.path.join(EXAMPLES, "relay", "pump"), tmp_path / "b", "Kessel Süd")
    write_table(tmp_path / "Werk 1.RRLY-D", ["4,Kessel Süd.RSIM", ",Kessel Süd.RSIM", "4,b/Kessel Süd.RSIM",
                                             "2,Kessel Süd.RSIM"])
    made = regplant("--image", "registry.example/regsim:1.6.0", "Werk 1.RRLY", cwd=tmp_path)
    assert made.returncode == 0, made.stderr
    docs = plant_manifests.load(made.stdout)
    emulators = plant_manifests.check_objects(docs)
    # Rows in unit order, as the dispatcher's table keeps them; the row without a unit has no emulator.
    assert {name: (unit, path) for name, (unit, path, _) in emulators.items()} == {
        "werk-1-unit-2": (2, "/projects/Kessel_S__d.RSIM"),
        "werk-1-unit-4": (4, "/projects/Kessel_S__d.RSIM"),
        "werk-1-unit-4-2": (4, "/projects/Kessel_S__d.RSIM"),
    }
    assert sorted(plant_manifests.by_kind(docs, "ConfigMap")) == ["werk-1-kessel-s-d", "werk-1-kessel-s-d-2"]
    assert emulators["werk-1-unit-2"][2] == emulators["werk-1-unit-4"][2] != emulators["werk-1-unit-4-2"][2]
    with open(tmp_path / "b" / "Kessel Süd.RSIM-R", "rb") as f:
        assert emulators["werk-1-unit-4-2"][2]["Kessel_S__d.RSIM-R"] == f.read()
    assert {d["spec"]["template"]["spec"]["containers"][0]["image"]
            for d in plant_manifests.by_kind(docs, "Deployment").values()} == {"registry.example/regsim:1.6.0"}


def test_with_a_claim_the_paths_below_the_folder_name_the_projects_on_the_volume(tmp_path):
    odd = 'Line "A", #1: yes'
    os.makedirs(tmp_path / "site" / odd)
    copy_project(os.path.join(EXAMPLES, "plant"), tmp_path / "site" / odd, "off")
    write_table(tmp_path / "plant.RRLY-D", [f'7,"site/./{odd.replace(chr(34), chr(34) * 2)}/off.RSIM"'])
    made = regplant("--claim", "plant-projects", "--output", "plant.yaml", "plant.RRLY", cwd=tmp_path)
    assert made.returncode == 0 and made.stdout == b"", made.stderr
    with open(tmp_path / "plant.yaml", encoding="utf-8") as f:
        docs = plant_manifests.load(f.read())
    assert plant_manifests.check_objects(docs) == {"plant-unit-7": (7, f"/projects/site/{odd}/off.RSIM", None)}
    volumes = plant_manifests.by_kind(docs, "Deployment")["plant-unit-7"]["spec"]["template"]["spec"]["volumes"]
    assert {"name": "projects", "persistentVolumeClaim": {"claimName": "plant-projects", "readOnly": True}} in volumes


@pytest.mark.parametrize("rows, options, message", [
    (["300,plant.RSIM"], [], "not a Modbus unit"),
    (["1,missing.RSIM"], [], "missing.RSIM"),
    ([",plant.RSIM"], [], "No row of the unit table has a unit"),
    (["1,big.RSIM"], [], "put the projects on a volume (--claim)"),
    (["1,../plant.RSIM"], ["--claim", "projects"], "below the current folder"),
    (["1,/etc/plant.RSIM"], ["--claim", "projects"], "below the current folder"),
    (["1,missing.RSIM"], ["--claim", "projects"], "no file 'missing.RSIM'"),
], ids=["unit-300", "missing-project", "no-unit", "too-big", "claim-parent", "claim-absolute", "claim-missing"])
def test_tables_that_cannot_become_a_plant(tmp_path, rows, options, message):
    copy_project(os.path.join(EXAMPLES, "plant"), tmp_path, "plant")
    copy_project(os.path.join(EXAMPLES, "plant"), tmp_path, "big")
    with open(tmp_path / "big.RSIM-R", "ab") as f:
        f.write(b";" * 1_000_000)
    write_table(tmp_path / "t.RRLY-D", rows)
    made = regplant(*options, "t.RRLY", cwd=tmp_path)
    assert made.returncode == 1 and made.stdout == b""
    assert message in made.stderr.decode(), made.stderr


def test_command_lines_that_are_refused(tmp_path):
    assert regplant("missing.RRLY", cwd=tmp_path).returncode == 1
    for args in [[], ["a.RRLY", "b.RRLY"], ["--claim", "Upper_Case", "a.RRLY"], ["--image=", "a.RRLY"]]:
        assert regplant(*args, cwd=tmp_path).returncode == 2, args


def test_the_statefulset_of_alike_emulators_runs_the_pods_regplant_makes():
    with open(os.path.join(SOURCE_DIR, "deploy/kubernetes/emulators.yaml"), encoding="utf-8") as f:
        docs = {doc["kind"]: doc for doc in plant_manifests.load(f.read())}
    service, stateful = docs["Service"], docs["StatefulSet"]
    assert sorted(docs) == ["Service", "StatefulSet"]
    # A headless Service names every pod: regsim-0.regsim.NAMESPACE.svc.
    assert service["spec"]["clusterIP"] == "None" and stateful["spec"]["serviceName"] == service["metadata"]["name"]
    labels = stateful["spec"]["template"]["metadata"]["labels"].items()
    assert stateful["spec"]["selector"]["matchLabels"].items() <= labels and service["spec"]["selector"].items() <= labels
    version = subprocess.run([PLANT, "--version"], capture_output=True, text=True, timeout=20).stdout.split()[1]
    made = regplant("examples/relay/relay.RRLY", cwd=SOURCE_DIR)
    generated = plant_manifests.by_kind(plant_manifests.load(made.stdout), "Deployment")["relay-unit-1"]
    # The same pod as regplant's but for the project, which the entry point finds in /projects.
    pod, other = stateful["spec"]["template"]["spec"], generated["spec"]["template"]["spec"]
    assert pod["containers"][0]["image"] == other["containers"][0]["image"] == f"localhost/regsim:{version}"
    assert plant_manifests.env_of(pod["containers"][0]) == {"REGSIM_UNIT": "1", "REGSIM_PORT": "502"}
    for key in ("enableServiceLinks", "automountServiceAccountToken", "terminationGracePeriodSeconds",
                "securityContext"):
        assert pod[key] == other[key], key
    for key in ("ports", "readinessProbe", "resources", "securityContext", "volumeMounts"):
        assert pod["containers"][0][key] == other["containers"][0][key], key
    assert [v["name"] for v in pod["volumes"]] == [v["name"] for v in other["volumes"]]
