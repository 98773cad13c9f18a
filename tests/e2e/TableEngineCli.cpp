// quimb-cli with one more engine, the tests' table: the command line takes it from the list of
// engines it is given, with no other change.
#include "TableEngine.h"
#include "cli/CliRun.h"
#include "engine/registry/EngineRegistry.h"

int main(int argc, char** argv) {
    QList<EngineRegistration> engines = RegisteredEngines();
    engines << TableEngine::registration();
    return RunQuimbCli(argc, argv, engines);
}
