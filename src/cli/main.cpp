// velura-cli entry point.
#include "cli/cli.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("velura");
    QTextStream out(stdout);
    QTextStream err(stderr);
    return velura::cli::Run(QCoreApplication::arguments(), out, err);
}
