// Every web address the program opens or shows, in one place. The hosts lie
// under the reserved ".example" domain. Every one is https: the page window
// runs what it loads inside the program's own window, where nobody on the
// way may put script of theirs.
#pragma once

namespace fixer {

// The customer-support chat of an instant-messaging service; the signature
// names the support account (the main window's support chat link).
inline constexpr const char SupportChatAddress[] =
    "https://kf.corvane.example/cgi-bin/check?sigkey="
    "e9c23ab161e3711c24792b993495d8691487b245b505075d5cfc6239adbf53ce";

// The embeddable player of the repair video. The player takes its settings
// straight after the path, without a "?".
inline constexpr const char VideoPageAddress[] =
    "https://player.video.example/my/v.swf&autoplay=false&id=20480731&skinNum=1&topBar=1";

// The maker's home page: a bare address, no path.
inline constexpr const char HomePageAddress[] = "https://www.corvane.example";

// The maker's receiving page on the payment service named by the support
// window's note and pay button.
inline constexpr const char PaymentPageAddress[] = "https://me.alipay.example/corvane";

// A page of the maker's web site, and the site's name as the support window
// shows it.
inline constexpr const char SitePageAddress[] = "https://www.corvane.example/n4.htm";
inline constexpr const char SiteName[] = "Corvane反毒官方网站";

}  // namespace fixer
