// Calls from several threads while streams play: no crash, no race (run it
// under TSan), and a playing stream never starves while callers are busy.
#include "fixtures.h"

#include "../src/engine_stats.h"
#include "midi_fixture.h"

#include <atomic>

using namespace fixtures;

namespace {

// Each test gets a fresh fixture object, so every test writes its files into its own TempFolder
// while the engine set up in SetUpTestSuite is shared by the whole suite.
class Threads : public ::testing::Test {
protected:
    // Runs once before the first test. The driver variable is set before BASS_Init so the engine's
    // SDL output sees it, and the overwrite flag of 1 forces the dummy driver even if the caller's
    // environment names another.
    static void SetUpTestSuite()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    }
    TempFolder folder;
};

TEST_F(Threads, CallsFromManyThreadsWhilePlaying)
{
    // Two files in different formats, so the creator thread's WAV streams and the shared MP3
    // stream are decoded side by side.
    writeWav(folder / "a.wav", Tone{440, 2.0, 22050, 1});
    writeMp3(folder / "b.mp3", Tone{660, 2.0});
    // The one stream that the controller and reader threads both touch at once, while the creator
    // works on streams of its own.
    const HSTREAM shared = BASS_StreamCreateFile(0, (folder / "b.mp3").c_str(), 0, 0, 0);
    ASSERT_TRUE(BASS_ChannelPlay(shared, 0));
    // Read once, before the threads start; the controller computes its seek targets from it.
    const QWORD length = BASS_ChannelGetLength(shared, BASS_POS_BYTE);
    // Set only by the main thread and read without a lock at the top of each worker loop, so each
    // thread finishes its current pass before it sees the flag.
    std::atomic<bool> done{false};

    // Seek, volume, pause or play, and stop repeat on different periods (3, 10, 7, 13), so the
    // order in which they mix keeps changing over the run.
    std::thread controller([&] {
        unsigned step = 0;
        while (!done) {
            ++step;
            // Seeks to 0, 1/4 or 1/2 of the length, rounded down to a multiple of four bytes. For
            // example, with length 1000006 and step 2, length/4 is 250001, doubled gives 500002,
            // and & ~3 gives 500000.
            BASS_ChannelSetPosition(shared, (length / 4 * (step % 3)) & ~QWORD(3), BASS_POS_BYTE);
            BASS_ChannelSetAttribute(shared, BASS_ATTRIB_VOL, float(step % 10) / 10.0f);
            // Every seventh step pauses instead of playing. Step 13 plays and then stops, and step
            // 91 pauses and then stops.
            step % 7 == 0 ? BASS_ChannelPause(shared) : BASS_ChannelPlay(shared, 0);
            if (step % 13 == 0)
                BASS_ChannelStop(shared);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    // Polls read-only queries about every millisecond, so the reads overlap the controller's
    // changes as often as possible.
    std::thread reader([&] {
        while (!done) {
            BASS_ChannelGetLevel(shared);
            BASS_ChannelBytes2Seconds(shared, BASS_ChannelGetPosition(shared, BASS_POS_BYTE));
            BASS_ChannelIsActive(shared);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Makes, plays, reads and frees a stream about every 20 ms, so creation and freeing race the
    // work on the shared stream.
    std::thread creator([&] {
        while (!done) {
            const HSTREAM stream = BASS_StreamCreateFile(0, (folder / "a.wav").c_str(), 0, 0, 0);
            BASS_ChannelPlay(stream, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            BASS_ChannelGetLevel(stream);
            BASS_StreamFree(stream);
        }
    });
    // About 1.5 s during which the three threads run against each other.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    done = true;
    controller.join();
    reader.join();
    creator.join();

    // The controller may have left the shared stream paused or stopped. Playing it again must
    // succeed and leave it active, which shows the concurrent calls left its state usable.
    ASSERT_TRUE(BASS_ChannelPlay(shared, 0));
    EXPECT_NE(BASS_ChannelIsActive(shared), DWORD(BASS_ACTIVE_STOPPED));
    // Freeing succeeds only if the handle is still valid after all the concurrent use.
    EXPECT_TRUE(BASS_StreamFree(shared));
}

// The caller's thread is busy opening files and sleeping; the playing stream is
// fed by the engine's own thread all the same.
TEST_F(Threads, BusyCallerDoesNotStarveAPlayingStream)
{
    // The short clip lets playToEnd finish quickly. The much longer second file gives each open on
    // the caller's thread more to read.
    writeMp3(folder / "playing.mp3", Tone{440, 1.5});
    writeMp3(folder / "other.mp3", Tone{880, 20.0});
    // Playback starts before the busy loop, so the stream has to be fed while the caller is
    // occupied.
    const HSTREAM stream = BASS_StreamCreateFile(0, (folder / "playing.mp3").c_str(), 0, 0, 0);
    ASSERT_TRUE(BASS_ChannelPlay(stream, 0));
    // Five opens and frees on the caller's thread, right in the window where the stream needs its
    // first and following buffers.
    for (int i = 0; i < 5; ++i)
        BASS_StreamFree(BASS_StreamCreateFile(0, (folder / "other.mp3").c_str(), 0, 0, 0));
    // At 600 ms into a 1.5 s clip the stream should still be active rather than stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_NE(BASS_ChannelIsActive(stream), DWORD(BASS_ACTIVE_STOPPED));
    ASSERT_TRUE(playToEnd(stream, 10));
    engine::StreamStats stats;
    // Stats are read after the end: firstMixed set and zero underruns mean the stream was mixed
    // from its start with no gap, even though the caller was busy.
    ASSERT_TRUE(engine::streamStats(stream, &stats));
    EXPECT_TRUE(stats.firstMixed);
    EXPECT_EQ(stats.underruns, 0u);
}

// One thread makes, plays and frees streams while another takes the device away
// and gives it back: the engine thread closes, reopens and rewinds streams
// under the callers' feet, and starts and stops SDL's audio while a MIDI file
// opens (FluidSynth reads SDL's device list then). TSan checks the locking; the
// end checks the state.
TEST_F(Threads, DeviceClosedAndReopenedWhileStreamsAreMadeAndPlayed)
{
    writeWav(folder / "a.wav", Tone{440, 0.5, 22050, 1});
    writeMp3(folder / "b.mp3", Tone{660, 0.5});
    {
        using namespace engine::midi_fixture;
        // A single note: note on for key 60 at tick 0, note off 240 ticks later, then the end of
        // the track.
        Track track;
        track.event(0, {0x90, 60, 100}).event(240, {0x80, 60, 0}).end(0);
        writeBytes(folder / "c.mid", midiFile(0, 480, {track}));
    }
    // The player cycles through WAV, MP3 and MIDI by step % 3, so every format meets the device
    // going away.
    const char *names[] = {"a.wav", "b.mp3", "c.mid"};
    std::atomic<bool> done{false};
    // Counts the passes in which the stream was still active after 15 ms. Index 2 is c.mid, so
    // midiMade counts the MIDI streams that were actually created.
    std::atomic<int> played{0};
    std::atomic<int> midiMade{0};
    std::thread player([&] {
        for (int step = 0; !done; ++step) {
            const char *name = names[step % 3];
            const HSTREAM stream = BASS_StreamCreateFile(0, (folder / name).c_str(), 0, 0, 0);
            // The boolean adds 0 or 1.
            midiMade += step % 3 == 2 && stream != 0;
            BASS_ChannelPlay(stream, 0);
            BASS_ChannelSetAttribute(stream, BASS_ATTRIB_VOL, 0.5f);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
            BASS_ChannelGetLevel(stream);
            played += BASS_ChannelIsActive(stream) != BASS_ACTIVE_STOPPED;
            // Every fifth pass seeks just before the free, which may come after a device reopen
            // has rewound the stream.
            if (step % 5 == 0)
                BASS_ChannelSetPosition(stream, 4000, BASS_POS_BYTE);
            BASS_StreamFree(stream);
        }
    });
    // Alternately refuses and allows output. The waits are 7 + (step % 11) * 4 ms, so from 7 ms at
    // step 0 up to 47 ms at step 10, which varies how long the device stays away.
    std::thread unplugger([&] {
        for (int step = 0; !done; ++step) {
            engine::refuseOutput(step % 2 == 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(7 + step % 11 * 4));
        }
        // Leaves output allowed so the checks after the join can play.
        engine::refuseOutput(false);
    });
    // Baseline, so the wait below counts only the open attempts made during this test.
    const uint64_t attempts = engine::outputOpenAttempts();
    // Goes on until there have been at least 8 more open attempts, over 20 active plays and over 5
    // MIDI streams, or until waitFor gives up.
    EXPECT_TRUE(waitFor(
        [&] { return engine::outputOpenAttempts() >= attempts + 8 && played > 20 && midiMade > 5; }, 30));
    done = true;
    player.join();
    unplugger.join();

    // With both threads stopped, a fresh MP3 must play through and end exactly at its length. This
    // checks that the device came back and that position tracking survived the churn.
    const HSTREAM stream = BASS_StreamCreateFile(0, (folder / "b.mp3").c_str(), 0, 0, 0);
    ASSERT_TRUE(BASS_ChannelPlay(stream, 0));
    ASSERT_TRUE(playToEnd(stream, 10));
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), BASS_ChannelGetLength(stream, BASS_POS_BYTE));
    EXPECT_TRUE(BASS_StreamFree(stream));
}

} // namespace
