// The compiled-in configuration, the window derivation and the link rules.
#include <gtest/gtest.h>

#include "shell/core/config/app_context.hpp"
#include "shell/core/config/startup_error.hpp"
#include "shell/core/config/window_attributes.hpp"
#include "shell/core/config/window_label.hpp"
#include "shell/core/hosting/page_store.hpp"

namespace kestrelwood {
namespace {

// Pins the values the program is built with and tries the small functions that work on them.
// makeAppContext gathers the configuration, the product data, the link rules and the page store in
// one value, and the first two tests compare it field by field, so a wanted change to the
// configuration has to be made here too. The later tests feed the window derivation, the label
// check, the link rules and the parsers with inputs at the edge of what they accept. No window or
// bridge is involved.
TEST(MakeAppContext, HoldsTheProgramsConfiguration) {
  const AppContext context = makeAppContext();
  const ShellConfig& c = context.config;

  EXPECT_EQ(c.product.productName, "Kestrelwood");
  EXPECT_EQ(c.product.version, "0.1.0");
  EXPECT_EQ(context.productInfo.name, "Kestrelwood");
  // The version is kept twice, as text in the configuration and parsed here, and the two must
  // agree.
  EXPECT_EQ(context.productInfo.version, (SemanticVersion{0, 1, 0, "", ""}));
  EXPECT_EQ(context.productInfo.authors, "");
  EXPECT_EQ(context.productInfo.description, "");

  EXPECT_EQ(c.development.developmentUrl, (Url{"http", "localhost", 5173, "/", "", ""}));
  EXPECT_EQ(c.development.distDir, "../dist");
  EXPECT_FALSE(c.development.globalScriptApi);

  EXPECT_FALSE(c.security.contentSecurityPolicy.has_value());
  EXPECT_FALSE(c.security.devContentSecurityPolicy.has_value());
  EXPECT_FALSE(c.security.freezePrototype);
  EXPECT_TRUE(c.security.remoteBridgeDomains.empty());

  // This pattern does not reach into dot folders, as the dialog tests show, so such a folder opens
  // only once the user has picked it.
  EXPECT_EQ(c.nativeServices.fsAllowedPatterns, std::vector<std::string>{"**"});
  EXPECT_TRUE(c.nativeServices.assetProtocolScope.empty());
  EXPECT_TRUE(c.nativeServices.httpScope.empty());
  EXPECT_TRUE(c.nativeServices.shellCommandScope.empty());
  EXPECT_TRUE(c.nativeServices.linkOpening);

  EXPECT_TRUE(c.packaging.active);
  EXPECT_EQ(c.packaging.identifier, "com.kestrelwood.app");
  EXPECT_EQ(c.packaging.icons,
            (std::vector<std::string>{"icons/icon.png", "icons/icon-128.png", "icons/icon-256.png",
                                      "icons/icon-512.png", "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_FALSE(c.packaging.publisher.has_value());
  EXPECT_FALSE(c.updater.active);
  EXPECT_TRUE(c.updater.endpoints.empty());
  EXPECT_FALSE(c.systemTray);
  EXPECT_FALSE(c.commandLineInterface);
  EXPECT_FALSE(c.platform.macosPrivateApi);
  EXPECT_EQ(c.platform.pageIntegration, PageIntegration::Direct);
  EXPECT_TRUE(c.plugins.empty());

  // The icon files listed under packaging do not become run-time icons: all three stay unset.
  EXPECT_FALSE(context.defaultWindowIcon.has_value());
  EXPECT_FALSE(context.appIcon.has_value());
  EXPECT_FALSE(context.trayIcon.has_value());

  // Anchored at the start only: a known scheme, at least one word character, then at least one
  // more character of any kind except a line break.
  EXPECT_EQ(context.linkRules.pattern, R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  EXPECT_TRUE(context.linkRules.namedCommandScopes.empty());

  // Stops the test here when there is no store, since the lines below go through the pointer.
  ASSERT_TRUE(context.pageStore);
  EXPECT_TRUE(context.pageStore->contains("/index.html"));
  // These names must match the embedded files, so a page build that renames its assets needs the
  // same change here.
  EXPECT_TRUE(context.pageStore->contains("/assets/index-d70ff6b1.js"));
  EXPECT_TRUE(context.pageStore->contains("/assets/index-f93eb5d8.css"));
  EXPECT_EQ(context.pageStore, PageStore::embedded()) << "the store is shared, not copied";
}

TEST(MakeAppContext, HasTheOneMainWindow) {
  const AppContext context = makeAppContext();
  // front() on an empty list is undefined, so a wrong count has to end the test.
  ASSERT_EQ(context.config.windows.size(), 1u);
  const WindowSpec& w = context.config.windows.front();
  EXPECT_EQ(w.label, "main");
  // Comparing whole variants checks that the entry is an app entry as well as its path.
  EXPECT_EQ(w.entry, (std::variant<AppEntry, ExternalEntry>{AppEntry{"index.html"}}));
  EXPECT_EQ(w.title, "Kestrelwood - AI Code Review");
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 800);
  // These are optional values, so each counts as true when it is set, even to 0. The line passes
  // only if all six are unset.
  EXPECT_FALSE(w.x || w.y || w.minWidth || w.minHeight || w.maxWidth || w.maxHeight);
  EXPECT_FALSE(w.center);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.alwaysOnTop || w.contentProtected);
  EXPECT_TRUE(w.visible && w.focus && w.decorations && w.fileDropEnabled);
  EXPECT_FALSE(w.theme.has_value());
  EXPECT_EQ(w.titleBarStyle, platform::TitleBarStyle::Visible);
  EXPECT_FALSE(w.hiddenTitle || w.acceptFirstMouse);
  EXPECT_FALSE(w.tabbingIdentifier || w.userAgent);

  const platform::WindowAttributes a = deriveWindowAttributes(w);
  EXPECT_EQ(a.title, "Kestrelwood - AI Code Review");
  EXPECT_EQ(a.width, 1200);
  EXPECT_EQ(a.height, 800);
  EXPECT_FALSE(a.position || a.minSize || a.maxSize);
  EXPECT_FALSE(a.center);
}

TEST(DeriveWindowAttributes, SetsPairsOnlyWhenBothHalvesArePresent) {
  WindowSpec windowSpec;
  windowSpec.minWidth = 300;  // no minimum height
  windowSpec.maxWidth = 1000;
  windowSpec.maxHeight = 900;
  windowSpec.x = 10;  // no y
  windowSpec.center = true;
  windowSpec.tabbingIdentifier = "group";
  windowSpec.theme = platform::Theme::Dark;
  windowSpec.closable = false;
  auto a = deriveWindowAttributes(windowSpec);
  // A width without a height gives no minimum size at all, not a pair filled up with 0.
  EXPECT_FALSE(a.minSize.has_value());
  EXPECT_EQ(a.maxSize, (std::pair<double, double>{1000, 900}));
  EXPECT_FALSE(a.position.has_value());
  EXPECT_TRUE(a.center);
  EXPECT_EQ(a.tabbingIdentifier, "group");
  EXPECT_EQ(a.theme, platform::Theme::Dark);
  EXPECT_FALSE(a.closable);

  // Adding the missing halves completes the pairs: x 10 with y 20 becomes (10, 20), and 300 with
  // 200 becomes the minimum size.
  windowSpec.y = 20;
  windowSpec.minHeight = 200;
  a = deriveWindowAttributes(windowSpec);
  EXPECT_EQ(a.position, (std::pair<double, double>{10, 20}));
  EXPECT_EQ(a.minSize, (std::pair<double, double>{300, 200}));
}

TEST(WindowLabel, AllowsLettersDigitsAndFourMarks) {
  // The four marks are "-", "/", ":" and "_".
  for (const char* ok : {"main", "Main-2", "a/b:c_d", "0"}) EXPECT_TRUE(isValidWindowLabel(ok)) << ok;
  // The bytes C3 A4 are a letter in UTF-8, so only ASCII letters count as letters.
  for (const char* bad : {"", "main window", "main.1", "m\xC3\xA4in", "a\\b", "a\"b"})
    EXPECT_FALSE(isValidWindowLabel(bad)) << bad;
}

TEST(LinkRules, OpensOnlyWebMailAndTelephoneLinks) {
  const LinkOpeningRules rules = makeLinkOpeningRules();
  for (const char* allowed : {"https://example.com", "http://localhost:3030/x", "mailto:someone@example.com",
                              "tel:5551234", "https://a.b?c=d#e"})
    EXPECT_TRUE(rules.allows(allowed)) << allowed;
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "https://", "https://x", "mailto:",
                              "tel:+15551234", "ftp://example.com", " https://example.com", "HTTPS://example.com",
                              "https:///example.com", "https://-x.com", "smb://host/share", ""})
    EXPECT_FALSE(rules.allows(refused)) << refused;
}

TEST(LinkRules, WordCharactersAreAscii) {
  const LinkOpeningRules rules = makeLinkOpeningRules();
  EXPECT_FALSE(rules.allows("https://\xC3\xA9xample.com"));
  // One ASCII word character after the slashes is enough; the bytes that follow fall under the
  // final "any character" part.
  EXPECT_TRUE(rules.allows("https://e\xC3\xA9xample.com"));
}

TEST(LinkRules, ABadPatternIsAStartupError) {
  // The bad pattern is reported when the rules are built, not later when a link is first checked.
  EXPECT_THROW(makeLinkOpeningRules("(unclosed"), StartupError);
}

TEST(Parsers, SemanticVersionsAndUrls) {
  EXPECT_EQ(parseSemanticVersion("1.2.3-rc.1+build.5"), (SemanticVersion{1, 2, 3, "rc.1", "build.5"}));
  EXPECT_EQ(parseSemanticVersion("0.1.0")->text(), "0.1.0");
  // Numbers may not have leading zeros, neither in the version itself nor in a numeric pre-release
  // part, and a "-" or "+" must be followed by something.
  for (const char* bad : {"", "1", "1.2", "01.2.3", "1.2.3-", "1.2.3-01", "1.2.x", "1.2.3+", "v1.2.3"})
    EXPECT_FALSE(parseSemanticVersion(bad).has_value()) << bad;

  // Scheme and host are put in lower case and a missing path becomes "/".
  EXPECT_EQ(parseUrl("HTTP://LocalHost:5173")->text(), "http://localhost:5173/");
  // A port must fit in 16 bits, so 99999 is too large.
  for (const char* bad : {"localhost:5173", "http://", "http://host:99999/", "http://ho st/", "://x"})
    EXPECT_FALSE(parseUrl(bad).has_value()) << bad;
}

}  // namespace
}  // namespace kestrelwood
