#!/usr/bin/env bash
# Generates the audio fixtures of the tests into the folder given (default: ./fixtures).
# Sine and beep patterns made with ffmpeg/sox/lame at test time; nothing binary is committed.
set -euo pipefail
out=${1:-fixtures}
mkdir -p "$out"
cd "$out"
stamp=.fixtures-v6
[ -f "$stamp" ] && exit 0

ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
sine() { echo "sine=frequency=$1:sample_rate=$2:duration=$3"; }
# A beep pattern: 1 kHz tone 0.25 s on / 0.25 s off, so cuts and gaps are audible and measurable.
beep() { echo "sine=frequency=1000:sample_rate=$1:duration=$2,volume='if(lt(mod(t,0.5),0.25),1,0)':eval=frame"; }

# 4 s fixtures (the shortest a timing test may use is 3 s).
ff -f lavfi -i "$(sine 440 44100 4)" -ac 2 -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 sine440_128k_stereo.mp3
# A sine on both channels that rises at a zero crossing from 0.1 to half scale after 0.25 s: an equalizer
# boost takes the rest far above full scale, while its start stays below.
rising="if(lt(t\,0.25)\,0.1\,0.5)*sin(2*PI*440*t)"
ff -f lavfi -i "aevalsrc=$rising|$rising:s=44100:d=4" -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 \
  sine440_rising_128k_stereo.mp3
# The same rise in float from 0.32 to 1.6: the source itself goes above full scale, as decoded sound may.
over="if(lt(t\,0.25)\,0.32\,1.6)*sin(2*PI*440*t)"
ff -f lavfi -i "aevalsrc=$over|$over:s=44100:d=4" -c:a pcm_f32le sine440_rising_over_f32.wav
ff -f lavfi -i "$(sine 440 44100 60)" -ac 2 -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 sine440_60s.mp3
ff -f lavfi -i "$(sine 440 22050 4)" -ac 1 -c:a libmp3lame -b:a 32k -write_xing 0 -id3v2_version 0 sine440_mpeg2_22k_mono.mp3
ff -f lavfi -i "$(sine 440 44100 4)" -ac 2 -c:a mp2 -b:a 192k sine440.mp2
ff -f lavfi -i "$(sine 440 44100 4)" -ac 2 -c:a aac -b:a 128k -f adts sine440.aac
ff -f lavfi -i "$(sine 440 44100 4)" -ac 2 -c:a aac -b:a 128k sine440.m4a
ff -f lavfi -i "$(sine 440 22050 4)" -ac 1 -c:a pcm_s16le sine440_s16_mono_22050.wav
ff -f lavfi -i "$(sine 440 44100 4)" -ac 2 -c:a pcm_f32le sine440_f32_stereo_44100.wav
# A quieter sine cut mid-wave, as a recording is, after 0.3 s of silence (a new stream's first
# milliseconds may not reach the sink's monitor): its first sound is the peak of the wave.
cut="if(lt(t\,0.3)\,0\,0.05*cos(2*PI*440*(t-0.3)))"
ff -f lavfi -i "aevalsrc=$cut|$cut:s=44100:d=4" -c:a pcm_f32le cos440_cut_f32_stereo.wav
# A 1 kHz cosine at half scale from its first sample, as an MP3 from its start: the decoder gives the
# encoder's delay, then the pre-echo of the step, then the step. Decoded too, for feeding the equalizer directly.
cut1k="0.5*cos(2*PI*1000*t)"
ff -f lavfi -i "aevalsrc=$cut1k|$cut1k:s=44100:d=4" -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 \
  cos1000_cut_128k_stereo.mp3
ff -i cos1000_cut_128k_stereo.mp3 -c:a pcm_f32le cos1000_cut_128k_decoded.wav
ff -f lavfi -i "$(beep 44100 4)" -ac 2 -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 beep_128k_stereo.mp3
ff -f lavfi -i "$(beep 44100 4)" -ac 2 -c:a pcm_s16le beep_s16_stereo.wav
# 440 Hz whose last 0.2 s are 880 Hz: whether the end of a file was heard, whatever the start.
ff -f lavfi -i "aevalsrc=0.25*sin(2*PI*t*if(lt(t\,3.8)\,440\,880)):s=44100:d=4" -ac 2 -c:a libmp3lame -b:a 128k \
  -write_xing 0 -id3v2_version 0 tone_end880_128k_stereo.mp3
# 10 s stream material for recording tests.
ff -f lavfi -i "$(sine 440 44100 10)" -ac 2 -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 stream_10s_128k.mp3
ff -f lavfi -i "$(sine 440 44100 10)" -ac 2 -c:a aac -b:a 128k -f adts stream_10s.aac

# MP3s behind a large ID3v2.3 tag (one TXXX frame of filler): 300 KB, and 600 KB as a big cover makes.
python3 - <<'PY'
for name, filler in (("big_id3.mp3", 300000), ("cover_id3.mp3", 600000)):
    body = b"\x00" + b"filler\x00" + b"x" * filler
    frame = b"TXXX" + len(body).to_bytes(4, "big") + b"\x00\x00" + body
    n = len(frame)
    size = bytes([(n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f])
    with open(name, "wb") as f:
        f.write(b"ID3\x03\x00\x00" + size + frame + open("sine440_128k_stereo.mp3", "rb").read())
PY
# A truncated MP3 (cut in the middle of a frame) and a garbage "MP3".
head -c 40001 sine440_128k_stereo.mp3 > truncated.mp3
head -c 65536 /dev/urandom > garbage.mp3
touch "$stamp"
