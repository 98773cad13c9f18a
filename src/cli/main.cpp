#include "cli/CliRun.h"
#include "engine/registry/EngineRegistry.h"

int main(int argc, char** argv) {
    return RunQuimbCli(argc, argv, RegisteredEngines());
}
