#pragma once
// The legal pages (opened in the system browser) and the acceptance of the terms ("CGUv1").
#include <functional>
#include <string>

#include "platform/node.h"

class CGUManager : public eng::Component {
public:
    static CGUManager* Instance;

    // The maker's legal-pages server ("server.legalPagesUrl").
    std::string legalPagesUrl;
    // Plays the terms notice in (set by the screen layout).
    std::function<void()> playNoticeIn;

    // English privacy and terms pages switch to their French pages for a French session locale,
    // or, without a session, a French system language. Other addresses open unchanged.
    void ShowWebview(const std::string& url);
    std::string PageFor(const std::string& url) const;
    bool HasAcceptedCgu() const;
    void DisclaimerDisplay();
    // The notice's accept button.
    void AcceptCgu();

    void awake() override;
    void onDestroy() override;
};
