// Opening a recording, the read thread that feeds the packet queues, and closing.

#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/time.h>
}

#include "Engine.h"
#include "EngineConstants.h"
#include "EngineGlobals.h"
#include "Player.h"
#include "TelemetrySample.h"

namespace {

// Tells the player thread what became of its playback's reading; the generation tells the
// events of this playback from those an earlier one left.
void push_reader_event(VideoState* vs, uint32_t type) {
  SDL_Event event{};
  event.type = type;
  event.user.code = vs->generation;
  SDL_PushEvent(&event);
}

// Sleeps until reader_wakeup is notified (request_seek, close_player and the decoders given it) or
// until kReaderWaitMs (10 ms) pass. The mutex belongs to this read thread alone, so a notify sent
// just before the wait is not lost for longer than that timeout.
void wait_reader(VideoState* vs, std::mutex& wait_mutex) {
  std::unique_lock lock(wait_mutex);
  vs->reader_wakeup.wait_for(lock, std::chrono::milliseconds(engine::kReaderWaitMs));
}

// A stream that is not open never holds up the end. An open one is done once its decoder has
// finished the queue's current serial and no decoded items wait. After a seek the serial moves on,
// so a finish recorded before the seek no longer counts.
bool decoder_done(const StreamDecoder& decoder, const DemuxQueue& packets, const DecodedQueue& frames,
                  bool open) {
  return !open || (decoder.finished == packets.serial() && frames.pending() == 0);
}

// Streams chosen and opened; returns the thread result (0, or negative before the loop).
int read_loop(VideoState* vs, AVFormatContext* ic, std::mutex& wait_mutex) {
  // One packet is reused for every read: each branch below either queues it or unrefs it.
  AVPacket* pkt = av_packet_alloc();
  if (!pkt) return -12;
  int ret = 0;
  while (!vs->abort_all) {
    // The demuxer is told of a pause change only when the state flips. Its answer is kept for
    // stream_toggle_pause, which leaves the video clock paused when it was AVERROR(ENOSYS).
    if (vs->paused != vs->demux_paused) {
      vs->demux_paused = vs->paused;
      vs->demux_pause_result = vs->demux_paused ? av_read_pause(ic) : av_read_play(ic);
    }

    // The seek is read here from fields set by request_seek on the player thread. It is carried
    // out only on this thread, between reads.
    if (vs->seek_pending) {
      const int64_t target = vs->seek_target;
      const int64_t increment = vs->seek_increment;
      // The window keeps a relative seek from landing back where it started. Example in
      // microseconds: position 20 s and increment +5 s give target 25,000,000, min 20,000,002 and
      // max INT64_MAX. With -5 s the target is 15,000,000, min is INT64_MIN and max is 19,999,998.
      // An exact seek caps max at the target, so the keyframe found is at or before it.
      const int64_t min = increment > 0 ? target - increment + 2 : INT64_MIN;
      const bool exact = vs->seek_exact;
      const int64_t max = exact ? target : increment < 0 ? target - increment - 2 : INT64_MAX;
      const int flags = vs->seek_mode_flags;
      if (avformat_seek_file(ic, -1, min, target, max, flags) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "%s: error while seeking\n", ic->url);
      } else {
        // Each open stream's packet queue is emptied, then given the flush marker, so its decoder
        // drops what it holds from before the seek.
        struct Open {
          int index;
          DemuxQueue* queue;
        } opened[] = {{vs->audio_index, &vs->audio_packets},
                      {vs->text_index, &vs->text_packets},
                      {vs->video_index, &vs->video_packets},
                      {vs->video2_index, &vs->video2_packets}};
        for (const Open& o : opened) {
          if (o.index < 0) continue;
          o.queue->flush();
          o.queue->put(flush_marker());
        }
        vs->exact_target = target / 1000000.0;
        // The serials are read after the flush and the marker, so they name the packets after the
        // seek; -1 means no exact seek is under way.
        vs->exact_video_serial = exact ? vs->video_packets.serial() : -1;
        vs->exact_video2_serial = exact ? vs->video2_packets.serial() : -1;
        vs->exact_audio_serial = exact ? vs->audio_packets.serial() : -1;
        // A byte target is no time, so the external clock is left unknown (NaN) instead.
        if (flags & AVSEEK_FLAG_BYTE)
          vs->clock_external.set(NAN, 0);
        else
          vs->clock_external.set(target / 1000000.0, 0);
      }
      // Cleared even when avformat_seek_file failed, so request_seek accepts the next seek.
      // Attached pictures are queued again because the flush removed them, and both end flags
      // restart.
      vs->seek_pending = 0;
      vs->attached_pics_pending = 1;
      vs->at_end_of_file = 0;
      vs->end_of_play = 0;
      // The step that shows the new position's picture while paused is the player thread's.
      push_reader_event(vs, kEventSeekDone);
    }

    // The clone is queued and then freed here. The empty packet after it lets the decoder bring
    // out that single picture.
    if (vs->attached_pics_pending) {
      if (AVStream* st = vs->video_stream_ptr; st && (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        AVPacket* copy = av_packet_clone(&st->attached_pic);
        if (!copy) {
          ret = AVERROR(ENOMEM);
          break;
        }
        vs->video_packets.put(copy);
        av_packet_free(&copy);
        vs->video_packets.put_empty(vs->video_index);
      }
      // Only a real attached picture is queued: for an ordinary second video the empty
      // reference and the drain packet would mark its decoder finished after every seek.
      if (AVStream* st = vs->video2_stream_ptr; st && (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        AVPacket* copy = av_packet_clone(&st->attached_pic);
        if (!copy) {
          ret = AVERROR(ENOMEM);
          break;
        }
        vs->video2_packets.put(copy);
        av_packet_free(&copy);
        vs->video2_packets.put_empty(vs->video2_index);
      }
      vs->attached_pics_pending = 0;
    }

    // Reading pauses when the audio, video and text queues together pass kQueueByteLimit, or when
    // has_enough_packets holds for all four streams. After the short wait the loop runs again from
    // the top, so a pause or seek that came meanwhile is still handled.
    const int64_t queued = int64_t(vs->audio_packets.size()) + vs->video_packets.size() + vs->text_packets.size();
    if (queued > engine::kQueueByteLimit ||
        (has_enough_packets(vs->audio_stream_ptr, vs->audio_index, vs->audio_packets) &&
         has_enough_packets(vs->video2_stream_ptr, vs->video2_index, vs->video2_packets) &&
         has_enough_packets(vs->video_stream_ptr, vs->video_index, vs->video_packets) &&
         has_enough_packets(vs->text_stream_ptr, vs->text_index, vs->text_packets))) {
      wait_reader(vs, wait_mutex);
      continue;
    }

    // Set only while playing, and only once every open audio and video decoder has drained the
    // current serial.
    if (!vs->paused &&
        decoder_done(vs->audio_decoder, vs->audio_packets, vs->sample_queue, vs->audio_stream_ptr) &&
        decoder_done(vs->video_decoder, vs->video_packets, vs->picture_queue, vs->video_stream_ptr) &&
        decoder_done(vs->video2_decoder, vs->video2_packets, vs->picture_queue2, vs->video2_stream_ptr)) {
      if (ic->pb) ic->pb->eof_reached = 1;
      vs->end_of_play = 1;
    }

    const int read = av_read_frame(ic, pkt);
    if (read < 0) {
      // At the end of input each open stream gets one empty packet to drain its decoder;
      // at_end_of_file keeps this from repeating on later failed reads.
      if ((read == AVERROR_EOF || avio_feof(ic->pb)) && !vs->at_end_of_file) {
        if (vs->video_index >= 0) vs->video_packets.put_empty(vs->video_index);
        if (vs->video2_index >= 0) vs->video2_packets.put_empty(vs->video2_index);
        if (vs->audio_index >= 0) vs->audio_packets.put_empty(vs->audio_index);
        if (vs->text_index >= 0) vs->text_packets.put_empty(vs->text_index);
        vs->at_end_of_file = 1;
      }
      // An I/O error leaves the loop with ret still 0, so read_thread pushes no exit event.
      if (ic->pb && ic->pb->error) break;
      wait_reader(vs, wait_mutex);
      continue;
    }
    // A successful read after the end, for example after a seek back, lets the end be signalled
    // again.
    vs->at_end_of_file = 0;

    // The first video's packets are dropped when that stream is an attached picture, which is
    // queued above instead. Text packets shorter than kMinTelemetrySampleBytes are dropped too.
    const int index = pkt->stream_index;
    if (index == vs->audio_index) {
      vs->audio_packets.put(pkt);
    } else if (index == vs->video_index &&
               !(vs->video_stream_ptr.load()->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
      vs->video_packets.put(pkt);
    } else if (index == vs->video2_index) {
      vs->video2_packets.put(pkt);
    } else if (index == vs->text_index && pkt->size >= kMinTelemetrySampleBytes) {
      vs->text_packets.put(pkt);
    } else {
      av_packet_unref(pkt);
    }
  }
  av_packet_free(&pkt);
  return ret;
}

int read_thread_body(VideoState* vs) {
  PlayerGlobals& g = player_globals;
  std::mutex wait_mutex;

  // The slots are indexed by media type, with -1 meaning none; the DATA slot holds the second
  // video stream.
  int stream_choice[AVMEDIA_TYPE_NB];
  std::fill(std::begin(stream_choice), std::end(stream_choice), -1);
  vs->video_index = vs->video2_index = vs->audio_index = vs->text_index = -1;
  vs->at_end_of_file = 0;

  AVFormatContext* ic = avformat_alloc_context();
  if (!ic) {
    av_log(nullptr, AV_LOG_FATAL, "Could not allocate context.\n");
    return -12;
  }
  // With the interrupt callback, a stop (abort_all) cuts blocking libavformat calls short,
  // including the opening below.
  ic->interrupt_callback.callback = interrupt_check;
  ic->interrupt_callback.opaque = vs;
  if (avformat_open_input(&ic, vs->path.c_str(), vs->forced_format, nullptr) < 0) {
    // avformat_open_input frees the context on failure.
    // An opening cut short by a stop is no failure of the file.
    if (!vs->abort_all) post_message(kMsgOpenFailed, 1, 0);
    // Returns 0, so no kEventExit is pushed; the user interface learns of the failure through
    // kMsgOpenFailed.
    return 0;
  }
  // Decided for each file, before any seek can be asked for: the option stays the user's.
  const bool discontinuous = ic->iformat->flags & AVFMT_TS_DISCONT;
  // Files with discontinuous timestamps are sought by bytes, except ogg ones.
  vs->byte_seeking = discontinuous && std::strcmp("ogg", ic->iformat->name) != 0 ? 1 : 0;
  vs->format_ctx = ic;
  av_format_inject_global_side_data(ic);

  if (avformat_find_stream_info(ic, nullptr) < 0) {
    av_log(nullptr, AV_LOG_WARNING, "%s: could not find codec parameters\n", vs->path.c_str());
    // The fallback takes the first stream's duration in seconds times 1,000,000. Example: 90,000
    // ticks of 1/90000 s give 1,000,000.
    if (ic->nb_streams > 0 && ic->streams[0]->duration != AV_NOPTS_VALUE)
      ic->duration = static_cast<int64_t>(ic->streams[0]->duration * av_q2d(ic->streams[0]->time_base) * 1000000.0);
  }
  if (ic->pb) ic->pb->eof_reached = 0;

  vs->max_credible_frame_duration = discontinuous ? 10.0 : 3600.0;

  av_dump_format(ic, 0, vs->path.c_str(), 0);

  // Every stream is discarded to start with; open_component re-enables those it opens, and
  // close_component discards them again.
  for (unsigned i = 0; i < ic->nb_streams; ++i) ic->streams[i]->discard = AVDISCARD_ALL;

  stream_choice[AVMEDIA_TYPE_AUDIO] = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  stream_choice[AVMEDIA_TYPE_SUBTITLE] = av_find_best_stream(ic, AVMEDIA_TYPE_SUBTITLE, -1, -1, nullptr, 0);
  // The first two video streams in file order are taken. second_video is found after first_video,
  // so it is greater whenever it exists. A value of 0 or less therefore means only one video, and
  // min and max keep file order.
  int first_video = -1, second_video = -1;
  for (unsigned i = 0; i < ic->nb_streams; ++i) {
    if (ic->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    if (first_video < 0) {
      first_video = static_cast<int>(i);
    } else {
      second_video = static_cast<int>(i);
      break;
    }
  }
  if (second_video <= 0) {
    stream_choice[AVMEDIA_TYPE_VIDEO] = first_video;
  } else {
    stream_choice[AVMEDIA_TYPE_VIDEO] = std::min(first_video, second_video);
    stream_choice[AVMEDIA_TYPE_DATA] = std::max(first_video, second_video);
  }

  // The load level is 0 to 2: one for a first video 1920 wide and one for a second video. A
  // 1920-wide recording with a rear video reports 2.
  int level = 0;
  if (stream_choice[AVMEDIA_TYPE_VIDEO] >= 0) {
    if (ic->streams[stream_choice[AVMEDIA_TYPE_VIDEO]]->codecpar->width == 1920) ++level;
    if (stream_choice[AVMEDIA_TYPE_DATA] >= 0) ++level;
  }
  post_message(kMsgLoadLevel, level, 0);

  // The master clock is chosen once the sound is open or known to be missing, before the
  // decoders that read it start, and stays for the playback.
  if (stream_choice[AVMEDIA_TYPE_AUDIO] >= 0) open_component(vs, stream_choice[AVMEDIA_TYPE_AUDIO]);
  // This is the audio clock when open_component set the audio stream pointer, otherwise the
  // external clock.
  vs->sync_master = vs->audio_stream_ptr.load() ? SYNC_AUDIO : SYNC_EXTERNAL;
  int video_result = -1;
  if (stream_choice[AVMEDIA_TYPE_VIDEO] >= 0) {
    video_result = open_component(vs, stream_choice[AVMEDIA_TYPE_VIDEO]);
    if (stream_choice[AVMEDIA_TYPE_DATA] >= 0) open_component(vs, stream_choice[AVMEDIA_TYPE_DATA]);
  }
  // Kept aside and stored in vs only after the user interface has been told the duration.
  const int display_mode = video_result >= 0 ? 0 : 2;
  if (stream_choice[AVMEDIA_TYPE_SUBTITLE] >= 0) open_component(vs, stream_choice[AVMEDIA_TYPE_SUBTITLE]);

  // A negative result makes read_thread push kEventExit, which ends this playback on the player
  // thread.
  if (vs->video_index < 0 && vs->audio_index < 0) {
    av_log(nullptr, AV_LOG_FATAL, "Failed to open file '%s' or configure filtergraph\n", vs->path.c_str());
    return -1;
  }

  // ic->duration is in AV_TIME_BASE units (microseconds). The rear view is selected only when the
  // second video opened.
  if (PlayerNotifier* n = g.main_window.load()) {
    n->set_duration(ic->duration);
    n->SelectRearView(vs->video2_index >= 0 ? 1 : 0);
  }
  // The refresh starts showing pictures only now, so the user interface has the load level and
  // the duration before the first picture.
  vs->display_mode = display_mode;

  return read_loop(vs, ic, wait_mutex);
}

// Only a nonzero result ends the playback through the event; 0 (an open failure or a normal end of
// the loop) does not.
void read_thread(VideoState* vs) {
  const int ret = read_thread_body(vs);
  if (ret != 0) push_reader_event(vs, kEventExit);
}

}  // namespace

// Nonzero makes libavformat give up a blocking operation.
int interrupt_check(void* opaque) { return static_cast<VideoState*>(opaque)->abort_all.load(); }

VideoState* open_player(const std::string& path, const AVInputFormat* format) {
  auto* vs = new (std::nothrow) VideoState;
  if (!vs) return nullptr;
  vs->path = path;
  vs->forced_format = format;
  // Each playback gets a fresh generation, so the player thread can tell this playback's reader
  // events from those of earlier playbacks.
  vs->generation = ++engine_globals.playback_generation;
  if (vs->picture_queue.init(&vs->video_packets, engine::kPictureQueueSize, true) < 0 ||
      vs->picture_queue2.init(&vs->video2_packets, engine::kPictureQueueSize, true) < 0 ||
      vs->text_queue.init(&vs->text_packets, engine::kTextQueueSize, false) < 0 ||
      vs->sample_queue.init(&vs->audio_packets, engine::kSampleQueueSize, true) < 0 ||
      vs->video_packets.init("video") < 0 || vs->video2_packets.init("video2") < 0 ||
      vs->audio_packets.init("audio") < 0 || vs->text_packets.init("text") < 0) {
    close_player(vs);
    return nullptr;
  }
  // The audio and video clocks watch their packet queue's serial; the external clock keeps one of
  // its own.
  vs->clock_video.init(vs->video_packets.serial_ptr());
  vs->clock_audio.init(vs->audio_packets.serial_ptr());
  vs->clock_external.init_own_serial();
  vs->audio_end_serial = -1;
  // What a playback reports starts again with each one.
  player_globals.last_telemetry_tick = 0;
  player_globals.eof_notified = 0;
  vs->volume = player_globals.requested_volume.load();
  vs->muted = 0;
  // Creating the thread throws std::system_error on failure; the partly built state is then
  // closed.
  try {
    vs->reader_thread = std::thread(read_thread, vs);
  } catch (const std::system_error& e) {
    av_log(nullptr, AV_LOG_FATAL, "SDL_CreateThread(): %s\n", e.what());
    close_player(vs);
    return nullptr;
  }
  return vs;
}

// The order is fixed. The read thread is woken and joined first, since it uses the format context
// and the packet queues freed below. Decoders stop before their queues are destroyed.
void close_player(VideoState* vs) {
  vs->abort_all = 1;
  vs->reader_wakeup.notify_all();
  if (vs->reader_thread.joinable()) vs->reader_thread.join();
  // The text and video decoders read the audio stream's pointer to pick the master clock, so
  // they stop before the audio stream is closed and its pointer cleared.
  if (vs->text_index >= 0) close_component(vs, vs->text_index);
  if (vs->video_index >= 0) close_component(vs, vs->video_index);
  if (vs->video2_index >= 0) close_component(vs, vs->video2_index);
  if (vs->audio_index >= 0) close_component(vs, vs->audio_index);
  // exchange leaves format_ctx null, so nothing after this sees a freed context.
  if (AVFormatContext* ic = vs->format_ctx.exchange(nullptr)) avformat_close_input(&ic);
  vs->video_packets.destroy();
  vs->video2_packets.destroy();
  vs->audio_packets.destroy();
  vs->text_packets.destroy();
  destroy_textures(vs);
  vs->picture_queue.destroy();
  vs->picture_queue2.destroy();
  vs->sample_queue.destroy();
  vs->text_queue.destroy();
  // This playback's drop counts are added to the totals before the state is deleted.
  engine_globals.total_dropped_before_queue += vs->dropped_before_queue;
  engine_globals.total_dropped_at_display += vs->dropped_at_display;
  delete vs;
}

// Returns a negative value on failure: -1 for a bad index or a video or audio codec that fails to
// open. A text stream returns the codec's own error.
int open_component(VideoState* vs, int stream_index) {
  AVFormatContext* ic = vs->format_ctx;
  if (!ic || stream_index < 0 || stream_index >= static_cast<int>(ic->nb_streams)) return -1;
  AVStream* st = ic->streams[stream_index];

  CodecContextPtr avctx(avcodec_alloc_context3(nullptr));
  if (!avctx) return -12;
  int ret = avcodec_parameters_to_context(avctx.get(), st->codecpar);
  if (ret < 0) return ret;
  avctx->pkt_timebase = st->time_base;

  // Text streams use the decoder named "text", whatever their codec id.
  const bool is_text = stream_index == vs->text_index || avctx->codec_type == AVMEDIA_TYPE_SUBTITLE;
  const AVCodec* codec = is_text ? avcodec_find_decoder_by_name("text") : avcodec_find_decoder(avctx->codec_id);
  if (!codec) {
    av_log(nullptr, AV_LOG_WARNING, "No codec could be found with id %d\n", avctx->codec_id);
    return -22;
  }
  avctx->codec_id = codec->id;
  avctx->codec_type = codec->type;
  if (!is_text) {
    avctx->workaround_bugs = 1;
    avctx->idct_algo = FF_IDCT_AUTO;
    avctx->skip_frame = AVDISCARD_DEFAULT;
    avctx->skip_idct = AVDISCARD_DEFAULT;
    avctx->skip_loop_filter = AVDISCARD_DEFAULT;
    avctx->error_concealment = 3;
  }
  ret = avcodec_open2(avctx.get(), codec, nullptr);
  if (ret < 0) return is_text ? ret : -1;

  vs->at_end_of_file = 0;
  st->discard = AVDISCARD_DEFAULT;

  switch (avctx->codec_type) {
    case AVMEDIA_TYPE_AUDIO: {
      // open_audio returns the device buffer size in bytes. The resampler's source format is then
      // set to the device's own format.
      AVChannelLayout layout{};
      av_channel_layout_copy(&layout, &avctx->ch_layout);
      ret = open_audio(vs, &layout, avctx->sample_rate, &vs->device_format);
      av_channel_layout_uninit(&layout);
      if (ret < 0) return ret;
      vs->device_buffer_bytes = ret;
      vs->resample_from.rate = vs->device_format.rate;
      vs->resample_from.channels = vs->device_format.channels;
      av_channel_layout_uninit(&vs->resample_from.layout);
      av_channel_layout_copy(&vs->resample_from.layout, &vs->device_format.layout);
      vs->resample_from.sample_format = vs->device_format.sample_format;
      vs->resample_from.bytes_per_frame = vs->device_format.bytes_per_frame;
      vs->resample_from.bytes_per_second = vs->device_format.bytes_per_second;
      vs->play_buf_len = 0;
      vs->play_buf_pos = 0;
      // The weight is 0.01 raised to 1/20, about 0.794, so a difference counts for 1 % after
      // kAudioDiffAverageCount updates.
      vs->sync_diff_weight = std::exp(std::log(0.01) / engine::kAudioDiffAverageCount);
      vs->sync_diff_count = 0;
      // The threshold is one device buffer in seconds. Example: 4096 bytes at 176,400 bytes per
      // second is about 0.023 s.
      vs->sync_diff_threshold = double(vs->device_buffer_bytes) / vs->device_format.bytes_per_second;
      vs->audio_index = stream_index;
      vs->audio_stream_ptr = st;
      vs->audio_decoder.init(std::move(avctx), &vs->audio_packets, &vs->reader_wakeup);
      // For formats with these flags and no read_seek, the decoder is given the stream's start
      // time.
      if ((ic->iformat->flags & (AVFMT_NOBINSEARCH | AVFMT_NOGENSEARCH | AVFMT_NO_BYTE_SEEK)) &&
          !ic->iformat->read_seek) {
        vs->audio_decoder.start_pts = st->start_time;
        vs->audio_decoder.start_pts_tb = st->time_base;
      }
      ret = vs->audio_decoder.start([vs] { audio_thread(vs); });
      // The device starts playing only once the decoder thread runs.
      if (ret >= 0) SDL_PauseAudioDevice(engine_globals.audio_device, 0);
      return ret;
    }
    case AVMEDIA_TYPE_VIDEO:
      // The first video opened fills the front slot and any later one the rear slot. Only the
      // front video asks for its attached picture to be queued.
      if (vs->video_index < 0) {
        vs->video_index = stream_index;
        vs->video_stream_ptr = st;
        vs->video_decoder.init(std::move(avctx), &vs->video_packets, &vs->reader_wakeup);
        ret = vs->video_decoder.start([vs] { video_thread(vs, 0); });
        if (ret >= 0) vs->attached_pics_pending = 1;
      } else {
        vs->video2_index = stream_index;
        vs->video2_stream_ptr = st;
        vs->video2_decoder.init(std::move(avctx), &vs->video2_packets, &vs->reader_wakeup);
        ret = vs->video2_decoder.start([vs] { video_thread(vs, 1); });
      }
      return ret;
    case AVMEDIA_TYPE_SUBTITLE:
      vs->text_index = stream_index;
      vs->text_stream_ptr = st;
      vs->text_decoder.init(std::move(avctx), &vs->text_packets, &vs->reader_wakeup);
      return vs->text_decoder.start([vs] { text_thread(vs); });
    default:
      return 0;
  }
}

void close_component(VideoState* vs, int stream_index) {
  AVFormatContext* ic = vs->format_ctx;
  if (!ic || stream_index < 0 || stream_index >= static_cast<int>(ic->nb_streams)) return;
  AVStream* st = ic->streams[stream_index];
  // The audio device is closed before the decoder's state and the resample buffers are freed.
  if (stream_index == vs->audio_index) {
    vs->audio_decoder.abort(vs->sample_queue);
    if (engine_globals.audio_device) {
      SDL_CloseAudioDevice(engine_globals.audio_device);
      engine_globals.audio_device = 0;
    }
    vs->audio_decoder.destroy();
    vs->resampler.reset();
    av_freep(&vs->resample_buf);
    vs->resample_buf_capacity = 0;
    vs->play_buf = nullptr;
    vs->audio_stream_ptr = nullptr;
    vs->audio_index = -1;
  } else if (stream_index == vs->video_index || stream_index == vs->video2_index) {
    // Closing either video stream stops both decoders.
    if (vs->video_decoder.running() || vs->video_index >= 0) {
      vs->video_decoder.abort(vs->picture_queue);
      vs->video_decoder.destroy();
    }
    if (vs->video2_index >= 0) {
      vs->video2_decoder.abort(vs->picture_queue2);
      vs->video2_decoder.destroy();
      vs->video2_stream_ptr = nullptr;
      vs->video2_index = -1;
    }
    vs->video_stream_ptr = nullptr;
    vs->video_index = -1;
  } else if (stream_index == vs->text_index) {
    vs->text_decoder.abort(vs->text_queue);
    vs->text_decoder.destroy();
    vs->text_stream_ptr = nullptr;
    vs->text_index = -1;
  }
  st->discard = AVDISCARD_ALL;
}

// A request while a seek is pending is dropped, so a burst of seek commands yields the first one
// only. An exact seek is kept only for time targets. The byte flag is replaced and any other flag
// kept; the notify spares the read thread its 10 ms wait.
void request_seek(VideoState* vs, int64_t target, int64_t increment, bool by_bytes, bool exact) {
  if (vs->seek_pending) return;
  vs->seek_target = target;
  vs->seek_increment = increment;
  vs->seek_exact = exact && !by_bytes;
  int flags = vs->seek_mode_flags & ~AVSEEK_FLAG_BYTE;
  if (by_bytes) flags |= AVSEEK_FLAG_BYTE;
  vs->seek_mode_flags = flags;
  vs->seek_pending = 1;
  vs->reader_wakeup.notify_all();
}
