// The saved-livery list's side of the store: the folders found, their pictures decoded off the
// main thread.
#include <algorithm>

#include "platform/debug.h"
#include "storage/SaveHandler.h"

void SaveHandler::LoadPreviews() {
    if (previewWorker_) {
        // The running look may have missed what changed since: it is taken again once it ends.
        previewsAgain_ = true;
        return;
    }
    std::vector<std::string> local;
    auto job = std::make_shared<std::vector<storage::SavedPreview>>(storage::scanSavedLiveries(savesDirectory(), &local));
    for (const auto& name : local)
        if (std::find(liveryNames.begin(), liveryNames.end(), name) == liveryNames.end()) liveryNames.push_back(name);
    for (const auto& p : *job)
        eng::Debug::Log("Save Handler File Name : " + p.folderName + " Save Handler Plane Name : " + p.planeName);
    if (onPreviewsFound) onPreviewsFound(*job);
    const int w = previewMinWidth, h = previewMinHeight;
    previewWorker_ = std::make_unique<storage::WorkerThread>([job, w, h] { storage::decodeSavedPreviews(*job, w, h); });
    startTask(previewsTask(std::move(job)));
}

eng::Task SaveHandler::previewsTask(std::shared_ptr<std::vector<storage::SavedPreview>> job) {
    while (previewWorker_ && previewWorker_->isAlive()) co_await eng::nextFrame();
    if (previewWorker_) previewWorker_->join();
    previewWorker_.reset();
    if (previewsAgain_) {
        previewsAgain_ = false;
        LoadPreviews();
        co_return;
    }
    for (auto& p : *job)
        if (p.plane) p.plane->apply();
    if (onPreviewsLoaded) onPreviewsLoaded(std::move(*job));
}
