#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace quimo {

struct StructuredAnswer; // the hotkey answer's structured form, defined with the hotkey flow

// The banner's states. No equality: the arrival intake tests states by case
// and reads the payloads of the waiting states.
namespace BannerState {
struct listening { QString filename; QString fileExtension; bool isDownloading = false; };
struct awaitingChoice { QString filename; QString fileExtension; bool isDownloading = false; };
struct groupAwaitingChoice { QStringList filenames; };
struct processing { QString filename; QString fileExtension; std::optional<QString> status; };
struct done { QString filename; QString fileExtension; QString destination; QString voiceText; };
struct error { QString filename; QString fileExtension; QString message; };
struct hotkeyProcessing { QString query; std::optional<QString> status; };
struct hotkeyResponse { QString query; QString voiceText; std::shared_ptr<const StructuredAnswer> structured; };
struct batchPrompt { QStringList filenames; };
struct batchListening { QStringList filenames; };
struct batchProcessing { int fileCount = 0; std::optional<QString> status; };
struct batchDone { int fileCount = 0; QString voiceText; int notMovedCount = 0; }; // files of the group left where they were
struct dropRejected { QString reason; };
struct hotkeyListening {};
} // namespace BannerState

using NotificationState = std::variant<BannerState::listening, BannerState::awaitingChoice, BannerState::groupAwaitingChoice,
                                       BannerState::processing, BannerState::done, BannerState::error,
                                       BannerState::hotkeyProcessing, BannerState::hotkeyResponse, BannerState::batchPrompt,
                                       BannerState::batchListening, BannerState::batchProcessing, BannerState::batchDone,
                                       BannerState::dropRejected, BannerState::hotkeyListening>;

// Whether the (optional) state is of case `S`.
template <typename S>
bool isState(const std::optional<NotificationState> &state)
{
    return state && std::holds_alternative<S>(*state);
}

} // namespace quimo
