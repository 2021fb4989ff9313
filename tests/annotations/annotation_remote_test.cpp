// Annotations of a slide on a web server: kept in a local file of the user's data folder named
// by the slide's URL (the same for a fresh signature), saved there atomically, and read from the
// text of the server's file when there is no local one.
#include "RemoteAnnotationFile.h"
#include "annotation_test_util.h"

#include <gtest/gtest.h>

using namespace annotation_test;

TEST(AnnotationRemote, ASlidesAnnotationsLiveInTheUsersDataFolderUnderItsUrl)
{
    const juce::String url = "https://server/slides/a.svs";
    const juce::String file = AnnotationSet::annotationFileFor(url);
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
            .getChildFile("Velaxis/Remote Annotations");
    EXPECT_TRUE(juce::File(file).isAChildOf(folder)) << file;
    EXPECT_EQ(juce::File(file).getFileName().length(), 64 + 4) << "a SHA-256 in hexadecimal";
    EXPECT_EQ(AnnotationSet::annotationFileFor("https://SERVER/slides/a.svs?X-Amz-Signature=1"),
              file);
    EXPECT_NE(AnnotationSet::annotationFileFor("https://server/slides/b.svs"), file);
    EXPECT_EQ(RemoteAnnotationFile::serverUrlFor(url), "https://server/slides/a.xml");
}

TEST(AnnotationRemote, SavedLocallyAndPreferredWhenReadAgain)
{
    const juce::String url = "http://server/slides/saved.svs";
    const juce::String file = AnnotationSet::annotationFileFor(url);
    juce::File(file).deleteFile();

    // The server's file: one ruler.
    AnnotationSet fromServer;
    ASSERT_TRUE(fromServer.addRegion(drawnRegion(AnnotationPath::ruler, {{0, 0}, {5, 5}}, 0.5)));
    const juce::String serverText = fromServer.createAnnotationText();

    AnnotationSet set;
    ASSERT_FALSE(set.loadAnnotations(100, 100, file)) << "no local file yet";
    ASSERT_TRUE(
        set.loadAnnotationText(100, 100, serverText, RemoteAnnotationFile::serverUrlFor(url)));
    ASSERT_EQ(set.getLayers().size(), 1u);
    ASSERT_TRUE(set.addRegion(drawnRegion(AnnotationPath::rectangle, {{10, 10}, {50, 40}}, 0.5)));
    ASSERT_TRUE(set.saveAnnotations(file)) << set.getLastError();
    EXPECT_FALSE(set.isModified());

    // Only the saved file remains in the folder: written whole, under its final name.
    const auto listing =
        juce::File(file).getParentDirectory().findChildFiles(juce::File::findFiles, false, "*");
    ASSERT_EQ(listing.size(), 1);
    EXPECT_EQ(listing[0].getFullPathName(), file);

    AnnotationSet again;
    ASSERT_TRUE(again.loadAnnotations(100, 100, file));
    ASSERT_EQ(again.getLayers().size(), 1u);
    EXPECT_EQ(again.getLayers()[0]->getRegions().size(), 2u);
}

TEST(AnnotationRemote, AServerFileThatIsNoAnnotationFileLeavesTheSetEmpty)
{
    AnnotationSet set;
    EXPECT_FALSE(set.loadAnnotationText(100, 100, "<html>Not found</html>", "http://s/a.xml"));
    EXPECT_FALSE(set.loadAnnotationText(100, 100, "", "http://s/a.xml"));
    EXPECT_TRUE(set.getLayers().empty());
}
