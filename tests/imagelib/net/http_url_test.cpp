// Names of slides on servers: what counts as a URL, what of it may be shown, what goes on the
// wire, where its annotation file lies on the server, and which URLs name the same slide.

#include "net/http_url.h"

#include <gtest/gtest.h>

TEST(HttpUrl, OnlyHttpAndHttpsNamesAreRemote)
{
    EXPECT_TRUE(HttpUrl::isRemote("http://host/a.svs"));
    EXPECT_TRUE(HttpUrl::isRemote("HTTPS://host/a.svs"));
    EXPECT_FALSE(HttpUrl::isRemote("/data/http://a.svs"));
    EXPECT_FALSE(HttpUrl::isRemote("ftp://host/a.svs"));
    EXPECT_FALSE(HttpUrl::isRemote("http:/host/a.svs"));
}

TEST(HttpUrl, MessagesShowNoPasswordNorSignature)
{
    const struct
    {
        const char* url;
        const char* shown;
    } cases[] = {
        {"https://host/a.svs", "https://host/a.svs"},
        {"https://ann:secret@host:8443/a.svs", "https://ann:***@host:8443/a.svs"},
        {"https://ann@host/a.svs", "https://ann@host/a.svs"},
        {"https://host/a.svs?X-Amz-Signature=abc#top", "https://host/a.svs?...#top"},
        {"https://host/x@y/a.svs", "https://host/x@y/a.svs"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpUrl::redacted(c.url), c.shown) << c.url;
}

TEST(HttpUrl, TheWireGetsEscapesOnlyWhereAUrlCannotHoldTheCharacter)
{
    EXPECT_EQ(HttpUrl::forRequest("http://host/my slides/é.svs?a=b%20c"),
              "http://host/my%20slides/%C3%A9.svs?a=b%20c");
    EXPECT_EQ(HttpUrl::forRequest("http://host/((a%2Fb))/x.svs"), "http://host/((a%2Fb))/x.svs");
}

TEST(HttpUrl, TheAnnotationFileLiesBesideTheSlideOnTheServer)
{
    const struct
    {
        const char* url;
        const char* xml;
    } cases[] = {
        {"http://host/dir/slide.svs", "http://host/dir/slide.xml"},
        {"http://host/dir/slide.tiff", "http://host/dir/slide.t.xml"},
        {"https://host/slide.svs?X-Amz-Signature=1", "https://host/slide.xml?X-Amz-Signature=1"},
        {"http://host/dir/", ""},
        {"http://host/a.b", ""},
        {"http://host", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpUrl::siblingXml(c.url), c.xml) << c.url;
}

TEST(HttpUrl, AnotherSignatureOrSpellingOfTheSameFileIsTheSameSlide)
{
    const std::string plain = HttpUrl::identity("https://bucket.example/slides/a.svs");
    EXPECT_EQ(plain, "https://bucket.example/slides/a.svs");
    for (const char* same :
         {"HTTPS://Bucket.Example:443/slides/a.svs",
          "https://user:pw@bucket.example/slides/a.svs#view",
          "https://bucket.example/slides/a.svs?X-Amz-Algorithm=AWS4&X-Amz-Signature=ff&X-Amz-"
          "Expires=900",
          "https://bucket.example/slides/a.svs?sv=2022&sig=abc&se=2030",
          "https://bucket.example/slides/a.svs?GoogleAccessId=x&Expires=1&Signature=y"})
    {
        EXPECT_EQ(HttpUrl::identity(same), plain) << same;
    }
    for (const char* other :
         {"https://bucket.example/slides/b.svs", "http://bucket.example/slides/a.svs",
          "https://bucket.example/slides/a.svs?id=7", "https://bucket.example/Slides/a.svs"})
        EXPECT_NE(HttpUrl::identity(other), plain) << other;
    EXPECT_EQ(HttpUrl::identity("https://h/view?id=7&X-Amz-Date=1&part=2"),
              "https://h/view?id=7&part=2");
}
