#include <gtest/gtest.h>

#include "engine/text/SecretMask.h"

namespace {

// Each form a key can come back in from an indexer (its error texts, its pages, a header it
// quotes) is masked; what is around it stays.
TEST(MaskSecret, EveryFormOfTheKeyIsMasked) {
    const struct {
        const char* key;
        const char* text;
        const char* shown;
    } cases[] = {
        {"Ab+/Cd=9xY", "Invalid API Key: Ab+/Cd=9xY", "Invalid API Key: …"},
        {"Ab+/Cd=9xY", "Invalid API Key: Ab%2b%2fCd%3d9xY", "Invalid API Key: …"},
        {"Ab+/Cd=9xY", "Invalid API Key: Ab%2B%2FCd%3D9xY", "Invalid API Key: …"},
        {"Ab+/Cd=9xY", "Ab+%2FCd=9xY", "…"},
        {"Ab+/Cd=9xY", "%41%62%2B%2F%43%64%3D%39%78%59", "…"},
        {"Ab+/Cd=9xY", "Ab%252B%252FCd%253D9xY", "…"},
        {"Ab+/Cd=9xY", "key AB+/CD=9XY upper", "key … upper"},
        {"Ab+/Cd=9xY", "Ab&#43;&#47;Cd&#61;9xY", "…"},
        {"Ab+/Cd=9xY", "Ab&#x2b;&#X2F;Cd&#x3D;9xY", "…"},
        {"Ab+/Cd=9xY", "Ab&plus;&sol;Cd&equals;9xY", "…"},
        {"Ab+/Cd=9xY", "Ab&amp;#43;/Cd&#61;9xY", "…"},
        {"Ab+/Cd=9xY", "<b>Ab&#43&#47Cd&#61;9xY</b>", "<b>…</b>"},
        {"Ab+/Cd=9xY", "a Ab+/Cd=9xY b Ab%2b%2fCd%3d9xY c", "a … b … c"},
        {"Ab+/Cd=9xY", "token=QWIrL0NkPTl4WQ==", "token=…"},
        {"Ab+/Cd=9xY", "token=QWIrL0NkPTl4WQ", "token=…"},
        {"Ab+/Cd=9xY", "Authorization: Basic dXNlcjpBYisvQ2Q9OXhZ",
         "Authorization: Basic dXNlcjp…"},
        {"Ab+/Cd=9xY", "eEFiKy9DZD05eFk=", "eE…k="},
        {"my key 1", "q=my+key+1&x", "q=…&x"},
        {"my key 1", "q=my%20key%201", "q=…"},
        {"a&b", "a&amp;b / a%26b / a&b", "… / … / …"},
        {"密钥x", "%E5%AF%86%E9%92%A5x", "…"},
        {"密钥x", "%e5%af%86%e9%92%a5X", "…"},
        {"密钥x", "&#23494;&#x94A5;x", "…"},
        // What is not the whole key stays as it is.
        {"Ab+/Cd=9xY", "Ab+/Cd=9x", "Ab+/Cd=9x"},
        {"Ab+/Cd=9xY", "Ab%2Z/Cd=9xY", "Ab%2Z/Cd=9xY"},
        {"Ab+/Cd=9xY", "", ""},
        {"", "nothing to hide", "nothing to hide"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MaskSecret(QString::fromUtf8(c.text), QString::fromUtf8(c.key)),
                  QString::fromUtf8(c.shown))
            << c.key << " in " << c.text;
    }
}

}  // namespace
