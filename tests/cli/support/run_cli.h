// Runs velura-cli as a process with its own settings folder, as a batch script would.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>

namespace velura::testing {

struct CliResult {
    int status = -1;
    QByteArray out, err;
};

inline CliResult RunCli(const QStringList& args, const std::filesystem::path& dataHome)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", QString::fromStdString(dataHome.string()));
    p.setProcessEnvironment(env);
    p.start(VELURA_CLI_PATH, args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// Runs a bash script with $CLI naming velura-cli, for limits (ulimit), a terminal (script)
// and names that are not UTF-8 ($'\xff'), which a QStringList cannot carry.
inline CliResult RunShell(const std::string& script, const std::filesystem::path& dataHome)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", QString::fromStdString(dataHome.string()));
    env.insert("CLI", VELURA_CLI_PATH);
    p.setProcessEnvironment(env);
    p.start("/bin/bash", {"-c", QString::fromStdString(script)});
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

inline QString Q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

} // namespace velura::testing
