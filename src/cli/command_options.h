// What the commands of velura-cli share: the one prefix of their lines, the refusal of bad
// arguments, the failure line, the options several of them take and their checks, and the
// edge where a failure nobody else caught becomes that one line.
#pragma once

#include "cli/output.h"

#include <QString>

#include <array>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

class QCommandLineParser;

namespace velura::cli {

// Exit status of a command.
enum ExitCode : int { Ok = 0, Failed = 1, BadArguments = 2 };

// One run of one command: its options as parsed, its streams, the prefix of its lines
// ("velura-cli NAME: ") and what it is doing, for the line of a failure that stops it.
struct CommandIo {
    QCommandLineParser& parser;
    Output& out;
    Output& err;
    std::string prefix;
    std::string task;
    // A failure of this command has been said (by Fail, Refuse or the Workspace's errors).
    bool failureSaid = false;
};

// Bad arguments: one line with the reason; returns BadArguments.
int Refuse(CommandIo& io, const QString& reason);
// Work that failed: the reason on one line (line breaks folded); returns Failed.
int Fail(CommandIo& io, std::string_view reason);
// Fail, unless a failure has been said already: then only the status.
int FailUnlessSaid(CommandIo& io, std::string_view reason);
// The text with its line breaks folded into spaces.
std::string OneLine(std::string_view text);
// The extension with its dot, in lower case (".png").
std::string LowerExtension(const std::filesystem::path& file);

// The optional MODEL argument of the commands that open a model.
void AddModelArgument(QCommandLineParser& parser);
// -o OUT, the file a command writes; the help names the kinds it takes.
void AddOutputOption(QCommandLineParser& parser, const QString& description);
void AddTextureOutputOption(QCommandLineParser& parser);
// --size N, the texture size for this run.
void AddTextureSizeOption(QCommandLineParser& parser);
// --depth N, the depth-map width for this run.
void AddDepthOption(QCommandLineParser& parser);

// The extensions a texture is written as.
inline constexpr std::array<std::string_view, 3> TextureExtensions{".png", ".tga", ".psd"};

// Each reads its option; false after refusing it (the caller returns BadArguments).
// -o OUT, required, ending in one of extensions (any case).
bool ReadOutput(CommandIo& io, std::span<const std::string_view> extensions, std::filesystem::path& output);
// 512, 1024 or 2048; 0 when not given.
bool ReadTextureSize(CommandIo& io, int& size);
// 512 to 2048; 0 when not given.
bool ReadDepthWidth(CommandIo& io, int& width);
// --threads N: a whole number from 1; 0 when not given.
bool ReadThreads(CommandIo& io, int& threads);

// Runs the command; an exception that reaches here (memory exhausted, no thread, a size
// beyond reach) is said on one line naming what the command was doing and why, exit 1.
int RunAtEdge(CommandIo& io, const std::function<int(CommandIo&)>& run);

// For a failure that cannot be caught (a worker thread of a parallel loop that cannot start
// another): the same one line and exit 1 instead of an abort, or only exit 1 when the
// command has said its failure already. Installed once by main.
void InstallLastResortHandler();
// A failure is being said by other means (the Workspace's messages).
void SayingFailure() noexcept;

} // namespace velura::cli
