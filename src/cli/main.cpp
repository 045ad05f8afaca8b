// velura-cli entry point.
#include "bake/worker.h"
#include "cli/cli.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    velura::cli::InstallLastResortHandler();
    // The arguments as the bytes they are: Qt's own list would turn a file name that is not
    // UTF-8 into another name.
    const std::vector<std::string> args(argv, argv + argc);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("velura");
    velura::cli::Output out(stdout);
    velura::cli::Output err(stderr);
    const int status = velura::cli::Run(args, out, err);
    std::fflush(stdout);
    std::fflush(stderr);
    return status;
}
