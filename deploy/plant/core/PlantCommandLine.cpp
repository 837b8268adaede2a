/*
 * Turns the arguments of regplant into a TPlantCommandLine and holds its usage text. The option
 * handlers write straight into the result while the parser runs; what is left over must then be
 * exactly one project, unless help or the version was asked for. Whatever cannot be accepted
 * leaves as an ECommandLineError.
 */
#include "deploy/plant/core/PlantCommandLine.h"

#include "common/base/CommandLineParser.h"
#include "common/base/Translation.h"
#include "deploy/plant/core/KubernetesNames.h"
#include "deploy/plant/core/PlantManifests.h"

TPlantCommandLine ParsePlantCommandLine(const std::vector<std::string>& Args)
{
    TPlantCommandLine result;
    // Set before parsing, so that --image replaces the default.
    result.Image = DefaultPlantImage;
    TCommandLineParser parser;
    // Never windowed: a mistyped option must not be taken for a project.
    parser.SetStrict(true);
    parser.HelpAndVersion(result.Help, result.Version);
    parser.Value("--image", [&](const std::string& Value) {
        if (Value.empty())
            throw ECommandLineError(Tr("option --image: the image name is empty"));
        result.Image = Value;
    });
    parser.Value("--claim", [&](const std::string& Value) {
        // A name is accepted when DnsLabel would leave it as it is. "plant-data" passes;
        // "Plant_Data" would become "plant-data", "1data" would become "data", and a name of 64
        // characters would be cut to 63, so all three are refused.
        if (DnsLabel(Value, MaxLabelNameChars, "") != Value)
            throw ECommandLineError(Format(
                Tr("option --claim: '%s' is not a claim name (lower case letters, digits and dashes)"), Value.c_str()));
        result.Claim = Value;
    });
    parser.Value("--output", [&](const std::string& Value) { result.Output = Value; });
    // The handlers hold references to result, so it has to be declared before them and its options
    // read after this call.
    const std::vector<std::string> positional = parser.Parse(Args);
    // Checked before the project, so that --help works without one.
    if (result.Help || result.Version)
        return result;
    if (positional.empty())
        throw ECommandLineError(Tr("no dispatcher project given (see --help)"));
    // Names the first argument too many: of "a.RRLY b.RRLY c.RRLY" that is "b.RRLY".
    if (positional.size() > 1)
        throw ECommandLineError(Format(Tr("unexpected argument '%s'"), positional[1].c_str()));
    result.Project = positional[0];
    return result;
}

std::string PlantCommandLineUsage()
{
    // The whole text is one message for translation, and a translation must keep its single %s,
    // which takes the default image. The options are listed by hand: a new one needs a handler in
    // ParsePlantCommandLine and a line here.
    return Format(Tr("Usage: regplant [--image IMAGE] [--claim CLAIM] [--output FILE] PROJECT.RRLY\n"
                     "       regplant -h | --help | -V | --version\n"
                     "\n"
                     "Turns a dispatcher project into Kubernetes manifests of a plant: one headless\n"
                     "regsim per row of its unit table that has a unit, with the row's emulator\n"
                     "project and unit, each pod serving Modbus TCP on port 502 of its own address\n"
                     "behind a Service of its own. Relative project paths resolve against the\n"
                     "current folder.\n"
                     "\n"
                     "Apply the manifests with \"kubectl apply --server-side -f FILE\": a plain apply\n"
                     "keeps a copy of each ConfigMap in an annotation, which larger projects exceed.\n"
                     "\n"
                     "  PROJECT.RRLY    the dispatcher project; its unit table is PROJECT.RRLY-D\n"
                     "\n"
                     "Options:\n"
                     "  --image IMAGE   the image the pods run (default %s)\n"
                     "  --claim CLAIM   mount the volume claim CLAIM at /projects, not a ConfigMap per\n"
                     "                  project; it holds a copy of the current folder\n"
                     "  --output FILE   write the manifests to FILE instead of standard output\n"
                     "  -h, --help      show this text\n"
                     "  -V, --version   show the version\n"
                     "\n"
                     "Every argument starting with \"-\" is an option (\"--\" ends them).\n"
                     "LANGUAGE, LC_ALL, LC_MESSAGES and LANG choose the language.\n"
                     "\n"
                     "Exit status: 0 when the manifests were written; 1 when the project, a row or an\n"
                     "emulator project cannot be used, said on standard error; 2 for a command line\n"
                     "that cannot be understood.\n"),
        DefaultPlantImage);
}
