/*
 * Writes a plant as one stream of YAML documents. PlantManifests starts with comment lines, then
 * adds a ConfigMap per project and a Deployment and a Service per emulator, all appended to the
 * same TYamlLines. The objects find each other by text alone: a pod's volume names its ConfigMap,
 * and a Service selects its pod by the instance label, so these strings must agree wherever they
 * are written.
 */
#include "deploy/plant/core/PlantManifests.h"

#include "common/base/Translation.h"
#include "deploy/plant/core/YamlText.h"

namespace {

// The port every emulator serves on, in the pod and at its Service.
constexpr const char* ModbusPort = "502";

// Lines of YAML text, each indented by a given depth.
class TYamlLines {
public:
    // A depth is two spaces, so depth 3 indents by six. Text goes out unchanged and must already
    // be valid YAML; values that come from outside belong in Key, which passes them through
    // YamlScalar.
    void Line(int Depth, const std::string& Text) { Out += std::string(2 * Depth, ' ') + Text + '\n'; }
    void Key(int Depth, const std::string& Name, const std::string& Value)
    {
        Line(Depth, Name + ": " + YamlScalar(Value));
    }
    const std::string& Text() const { return Out; }

private:
    std::string Out;
};

void Labels(TYamlLines& Y, int Depth, const TPlant& Plant, const std::string& Instance)
{
    Y.Line(Depth, "labels:");
    Y.Key(Depth + 1, "app.kubernetes.io/name", "regsim");
    // A ConfigMap passes no instance, because several emulators may share it.
    if (!Instance.empty())
        Y.Key(Depth + 1, "app.kubernetes.io/instance", Instance);
    Y.Key(Depth + 1, "app.kubernetes.io/part-of", Plant.Name);
    Y.Key(Depth + 1, "app.kubernetes.io/managed-by", "regplant");
}

void ConfigMap(TYamlLines& Y, const TPlant& Plant, const TPlantProject& Project)
{
    Y.Line(0, "---");
    Y.Line(0, "apiVersion: v1");
    Y.Line(0, "kind: ConfigMap");
    Y.Line(0, "metadata:");
    Y.Key(1, "name", Project.Name);
    Labels(Y, 1, Plant, "");
    // Byte for byte: the project files keep their encoding and line ends.
    Y.Line(0, "binaryData:");
    // Each key becomes a file name in the mounted folder, the same one Emulator.ProjectFile ends
    // with.
    for (const auto& [key, bytes] : Project.Files)
        Y.Line(1, YamlScalar(key) + ": " + Base64(bytes));
}

void PodSpec(TYamlLines& Y, int D, const TPlant& Plant, const TPlantEmulator& Emulator, const std::string& Image)
{
    Y.Line(D, "spec:");
    // Hundreds of Services in a namespace would otherwise each add variables to every pod.
    Y.Line(D + 1, "enableServiceLinks: false");
    // By default a pod gets credentials for the cluster's API mounted.
    Y.Line(D + 1, "automountServiceAccountToken: false");
    // The emulator closes within 10 s of SIGTERM.
    Y.Line(D + 1, "terminationGracePeriodSeconds: 15");
    Y.Line(D + 1, "securityContext:");
    Y.Line(D + 2, "runAsNonRoot: true");
    Y.Line(D + 2, "seccompProfile:");
    Y.Line(D + 3, "type: RuntimeDefault");
    Y.Line(D + 2, "sysctls:");
    // Ports below 1024 normally need a privilege that a non-root process lacks. Lowering the limit
    // to the Modbus port lets the emulator bind it, so this value has to follow ModbusPort.
    Y.Line(D + 2, "- name: net.ipv4.ip_unprivileged_port_start");
    Y.Key(D + 3, "value", ModbusPort);
    Y.Line(D + 1, "containers:");
    Y.Line(D + 1, "- name: regsim");
    // The "- " of a list item is as wide as one depth, so keys at C line up with the "name" after
    // the dash: with D = 2, both start after eight spaces.
    const int C = D + 2;
    Y.Key(C, "image", Image);
    Y.Line(C, "env:");
    Y.Line(C, "- name: REGSIM_PROJECT");
    Y.Key(C + 1, "value", Emulator.ProjectFile);
    Y.Line(C, "- name: REGSIM_UNIT");
    Y.Key(C + 1, "value", std::to_string(Emulator.Unit));
    Y.Line(C, "- name: REGSIM_PORT");
    Y.Key(C + 1, "value", ModbusPort);
    Y.Line(C, "ports:");
    Y.Line(C, "- name: modbus");
    // Line and not Key, since this field takes an integer; the value of an environment variable
    // must be a string.
    Y.Line(C + 1, std::string("containerPort: ") + ModbusPort);
    Y.Line(C + 1, "protocol: TCP");
    // With all of project, unit and port the emulator starts serving after 2 s.
    Y.Line(C, "readinessProbe:");
    // Runs inside the container. While it fails, the Service sends the pod no connections.
    Y.Line(C + 1, "exec:");
    Y.Line(C + 2, "command: [regprobe, --quiet]");
    Y.Line(C + 1, "initialDelaySeconds: 2");
    Y.Line(C + 1, "periodSeconds: 10");
    Y.Line(C + 1, "timeoutSeconds: 3");
    Y.Line(C, "resources:");
    Y.Line(C + 1, "requests:");
    Y.Line(C + 2, "cpu: 10m");
    Y.Line(C + 2, "memory: 16Mi");
    // The example projects take 4 MiB; the largest (65535 registers and bits) about 52 MiB,
    // and a script up to 64 MiB more.
    Y.Line(C + 1, "limits:");
    // At worst 52 + 64 = 116 MiB, which leaves 76 MiB spare. A container that goes over its limit
    // is killed.
    Y.Line(C + 2, "memory: 192Mi");
    Y.Line(C, "securityContext:");
    Y.Line(C + 1, "allowPrivilegeEscalation: false");
    Y.Line(C + 1, "readOnlyRootFilesystem: true");
    Y.Line(C + 1, "capabilities:");
    Y.Line(C + 2, "drop: [ALL]");
    Y.Line(C, "volumeMounts:");
    Y.Line(C, "- name: projects");
    Y.Key(C + 1, "mountPath", PlantProjectFolder);
    Y.Line(C + 1, "readOnly: true");
    // The root file system is read-only, so this volume gives the home folder a place to write;
    // its content goes with the pod.
    Y.Line(C, "- name: home");
    Y.Line(C + 1, "mountPath: /home/regsim");
    Y.Line(D + 1, "volumes:");
    Y.Line(D + 1, "- name: projects");
    // Both branches define the volume under the name "projects", so the mount above serves either.
    if (Plant.Claim.empty()) {
        Y.Line(D + 2, "configMap:");
        Y.Key(D + 3, "name", Emulator.ConfigMap);
    } else {
        Y.Line(D + 2, "persistentVolumeClaim:");
        Y.Key(D + 3, "claimName", Plant.Claim);
        Y.Line(D + 3, "readOnly: true");
    }
    Y.Line(D + 1, "- name: home");
    Y.Line(D + 2, "emptyDir: {}");
}

void Deployment(TYamlLines& Y, const TPlant& Plant, const TPlantEmulator& Emulator, const std::string& Image)
{
    Y.Line(0, "---");
    Y.Line(0, "apiVersion: apps/v1");
    Y.Line(0, "kind: Deployment");
    Y.Line(0, "metadata:");
    Y.Key(1, "name", Emulator.Name);
    Labels(Y, 1, Plant, Emulator.Name);
    Y.Line(0, "spec:");
    Y.Line(1, "replicas: 1");
    // A device is there once: the old pod goes before its successor starts.
    Y.Line(1, "strategy:");
    Y.Line(2, "type: Recreate");
    Y.Line(1, "selector:");
    Y.Line(2, "matchLabels:");
    // Must match a label of the pod template below, or the API server refuses the Deployment. The
    // name is unique within the plant, so no two Deployments claim the same pod.
    Y.Key(3, "app.kubernetes.io/instance", Emulator.Name);
    Y.Line(1, "template:");
    Y.Line(2, "metadata:");
    Labels(Y, 3, Plant, Emulator.Name);
    Y.Line(3, "annotations:");
    Y.Key(4, "regsim/unit", std::to_string(Emulator.Unit));
    PodSpec(Y, 2, Plant, Emulator, Image);
}

void Service(TYamlLines& Y, const TPlant& Plant, const TPlantEmulator& Emulator)
{
    Y.Line(0, "---");
    Y.Line(0, "apiVersion: v1");
    Y.Line(0, "kind: Service");
    Y.Line(0, "metadata:");
    Y.Key(1, "name", Emulator.Name);
    Labels(Y, 1, Plant, Emulator.Name);
    Y.Line(0, "spec:");
    Y.Line(1, "selector:");
    Y.Key(2, "app.kubernetes.io/instance", Emulator.Name);
    Y.Line(1, "ports:");
    Y.Line(1, "- name: modbus");
    Y.Line(2, std::string("port: ") + ModbusPort);
    // Refers to the container port by the name PodSpec gives it; renaming one without the other
    // cuts the Service off.
    Y.Line(2, "targetPort: modbus");
    Y.Line(2, "protocol: TCP");
}

} // namespace

std::string PlantManifests(const TPlant& Plant, const std::string& Image)
{
    TYamlLines y;
    // The plant's name is a DNS label and holds no line break; a translation must not bring one in
    // either, as the rest would no longer be a comment.
    y.Line(0,
        "# "
            + Format(Tr("Plant %s: %zu emulators, each a Deployment of one pod with a Service in front of it"),
                Plant.Name.c_str(), Plant.Emulators.size()));
    y.Line(0,
        "# "
            + Format(
                Tr("(Modbus TCP on port 502). Made by regplant %s; apply with: kubectl apply --server-side -f FILE"),
                REGSIM_VERSION));
    // ConfigMaps come first, so that they exist before the pods that mount them. With a claim
    // there are none.
    for (const TPlantProject& project : Plant.Projects)
        ConfigMap(y, Plant, project);
    for (const TPlantEmulator& emulator : Plant.Emulators) {
        Deployment(y, Plant, emulator, Image);
        Service(y, Plant, emulator);
    }
    return y.Text();
}
