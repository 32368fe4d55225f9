#pragma once

class QUrl;

namespace platform {

// The web link: hands an address to the desktop's browser.
class WebLink {
public:
    virtual ~WebLink() = default;

    // The outcome is not looked at.
    virtual void OpenUrl(const QUrl& url) = 0;
};

}  // namespace platform
