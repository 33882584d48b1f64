#include "app/services/app_services.h"

#include "library/playback/multi_view.h"
#include "library/sports/library_sports_provider.h"
#include "services/app_services/stored_caption_style_provider.h"
#include "services/app_services/stored_parental_lock_provider.h"

namespace zelv {

void AppServices::fillDefaultFactories() {
    if (!createParental)
        createParental = [](QString profileId) -> std::unique_ptr<ParentalLockProvider> {
            return std::make_unique<StoredParentalLockProvider>(std::move(profileId), Clock::system());
        };
    if (!createSports)
        createSports = [](QString profileId, std::function<void()> onChange,
                          std::function<LibraryProvider*()> library) -> std::unique_ptr<SportsProvider> {
            return std::make_unique<LibrarySportsProvider>(std::move(profileId), std::move(onChange),
                                                           std::move(library));
        };
    if (!createMultiView)
        createMultiView = []() -> std::unique_ptr<MultiViewProvider> {
            return std::make_unique<PlaybackMultiView>();
        };
    if (!createCaptions)
        createCaptions = [](QString profileId,
                            std::function<void()> onChange) -> std::unique_ptr<CaptionStyleProvider> {
            return std::make_unique<StoredCaptionStyleProvider>(std::move(onChange), std::move(profileId));
        };
    if (!createUpdates)
        createUpdates = []() -> std::unique_ptr<UpdateProvider> {
            return std::make_unique<UnavailableUpdateProvider>();
        };
}

} // namespace zelv
