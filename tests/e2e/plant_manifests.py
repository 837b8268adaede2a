"""Checks of a plant's manifests that need no cluster: the objects Kubernetes would take,
and the references between them that it would only find wrong when a pod fails."""
import base64
import re

import yaml

DNS_LABEL = re.compile(r"[a-z]([-a-z0-9]*[a-z0-9])?")
CONFIG_MAP_KEY = re.compile(r"[-._a-zA-Z0-9]+")


def load(text):
    return [doc for doc in yaml.safe_load_all(text) if doc is not None]


def by_kind(docs, kind):
    return {doc["metadata"]["name"]: doc for doc in docs if doc["kind"] == kind}


def env_of(container):
    return {e["name"]: e["value"] for e in container["env"]}


def check_objects(docs):
    """Asserts what every plant holds; returns {deployment name: (unit, project files by name)}."""
    for doc in docs:
        assert doc["apiVersion"] in ("v1", "apps/v1") and doc["metadata"]["name"]
        assert len(doc["metadata"]["name"]) <= 63 and DNS_LABEL.fullmatch(doc["metadata"]["name"])
    config_maps = by_kind(docs, "ConfigMap")
    services = by_kind(docs, "Service")
    deployments = by_kind(docs, "Deployment")
    assert len(docs) == len(config_maps) + len(services) + len(deployments)
    assert services.keys() == deployments.keys()
    emulators = {}
    for name, deployment in deployments.items():
        spec = deployment["spec"]
        pod = spec["template"]
        labels = pod["metadata"]["labels"]
        assert spec["replicas"] == 1 and spec["selector"]["matchLabels"].items() <= labels.items()
        # The Service reaches this pod and no other.
        selector = services[name]["spec"]["selector"].items()
        assert [n for n, d in deployments.items() if selector <= d["spec"]["template"]["metadata"]["labels"].items()] \
            == [name]
        assert services[name]["spec"]["ports"] == [{"name": "modbus", "port": 502, "targetPort": "modbus",
                                                    "protocol": "TCP"}]
        [container] = pod["spec"]["containers"]
        assert container["ports"] == [{"name": "modbus", "containerPort": 502, "protocol": "TCP"}]
        env = env_of(container)
        assert env["REGSIM_PORT"] == "502" and 0 <= int(env["REGSIM_UNIT"]) <= 255
        assert container["readinessProbe"]["exec"]["command"][0] == "regprobe"
        assert pod["spec"]["securityContext"]["sysctls"] == [
            {"name": "net.ipv4.ip_unprivileged_port_start", "value": "502"}]
        volumes = {v["name"]: v for v in pod["spec"]["volumes"]}
        mounts = {m["mountPath"]: m["name"] for m in container["volumeMounts"]}
        assert set(mounts.values()) == set(volumes) and "/projects" in mounts
        projects = volumes[mounts["/projects"]]
        files = None
        if "configMap" in projects:
            data = config_maps[projects["configMap"]["name"]]["binaryData"]
            assert all(CONFIG_MAP_KEY.fullmatch(key) for key in data)
            files = {key: base64.b64decode(value, validate=True) for key, value in data.items()}
            assert env["REGSIM_PROJECT"].startswith("/projects/")
            assert env["REGSIM_PROJECT"][len("/projects/"):] in files
        else:
            assert projects["persistentVolumeClaim"]["readOnly"] is True
        emulators[name] = (int(env["REGSIM_UNIT"]), env["REGSIM_PROJECT"], files)
    return emulators
