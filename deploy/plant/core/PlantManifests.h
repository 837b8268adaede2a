#pragma once
// A plant as Kubernetes manifests, one YAML stream: the projects' ConfigMaps, then for
// each emulator a Deployment of one pod and a Service named like it. Every pod serves
// Modbus TCP on port 502 of its own address, as a device does, and the Service gives it
// a stable one (NAME.NAMESPACE.svc, port 502) that outlives the pod.
//
// The pods run the image's emulator as a user without rights on a read-only root file
// system: the unprivileged ports start at 502 for them (a sysctl that Kubernetes counts
// as safe), the home folder, which takes the recent-projects list, is an emptyDir, and
// `regprobe` reading a register tells when a pod is ready.
#include "common/base/Version.h"
#include "deploy/plant/core/Plant.h"

#include <string>

/// The image that build.sh makes, as the pods name it unless told otherwise.
constexpr const char* DefaultPlantImage = "localhost/regsim:" REGSIM_VERSION;

/// The YAML text of Plant's objects, the pods running Image.
std::string PlantManifests(const TPlant& Plant, const std::string& Image);
