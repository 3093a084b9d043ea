"""The panel in a real browser (headless Chromium driven by Selenium): open the
page with its token, play a 5 kHz 2 Vpp sine and read the measured frequency off
the page, then a French session refuses an amplitude with the French description.
Saves a screenshot and prints the page load time, the plot refresh rate and the
server's memory.

usage: check_browser.py TOVAR WORK_DIR SCREENSHOT
Exits 77 (skipped) when Chromium, its driver or Selenium is not installed.
"""

import math
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from panel_process import Panel, environment  # noqa: E402

tovar, work, screenshot = sys.argv[1:4]
browser = shutil.which("chromium") or shutil.which("chromium-browser")
driver_path = shutil.which("chromedriver")
try:
    from selenium import webdriver
    from selenium.common.exceptions import StaleElementReferenceException
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select, WebDriverWait
except ImportError:
    webdriver = None
if not browser or not driver_path or webdriver is None:
    print(
        "skipped: needs chromium, chromium-driver and python3-selenium (scripts/bootstrap installs them)"
    )
    sys.exit(77)

shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
failures = []


def expect(label, condition, detail=""):
    if not condition:
        failures.append(f"{label}: {detail}")


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


options = webdriver.ChromeOptions()
options.binary_location = browser
for argument in (
    "--headless=new",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-dev-shm-usage",
    "--window-size=1280,2000",
    f"--user-data-dir={os.path.join(work, 'profile')}",
):
    options.add_argument(argument)

panel = Panel(tovar, env=environment(work))
chrome = None
try:
    chrome = webdriver.Chrome(service=Service(driver_path), options=options)
    # The page redraws a section after each answer: elements found before it go stale.
    wait = WebDriverWait(chrome, 30, ignored_exceptions=[StaleElementReferenceException])
    started = time.monotonic()
    chrome.get(panel.url)
    wait.until(lambda c: c.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "1")
    load_ms = (time.monotonic() - started) * 1000
    ready_ms = chrome.execute_script("return window.panelStats.loadMs")
    expect("title", chrome.title == "Tovar panel", chrome.title)
    expect("devices listed", "Dev1" in chrome.find_element(By.ID, "device").text)

    def channel(name):
        return chrome.find_element(By.CSS_SELECTOR, f'.channel[data-channel="{name}"]')

    def open_session(language):
        Select(chrome.find_element(By.ID, "language")).select_by_value(language)
        chrome.find_element(By.ID, "open").click()
        wait.until(lambda c: f"language {language}" in c.find_element(By.ID, "session-info").text)

    def apply(settings):
        box = channel("0")
        for key, value in settings.items():
            field = box.find_element(By.CSS_SELECTOR, "input." + key)
            field.clear()
            field.send_keys(str(value))
        box.find_element(By.CSS_SELECTOR, "button.apply").click()

    open_session("en")
    Select(channel("0").find_element(By.CSS_SELECTOR, "select.waveform")).select_by_value("sine")
    enabled = channel("0").find_element(By.CSS_SELECTOR, "input.enabled")
    if not enabled.is_selected():
        enabled.click()
    apply({"frequency": 5000, "amplitude": 2, "offset": 0})
    wait.until(lambda c: channel("0").find_element(By.CSS_SELECTOR, "input.enabled").is_selected())
    chrome.find_element(By.ID, "initiate").click()
    measurement = wait.until(
        lambda c: c.find_elements(By.CSS_SELECTOR, '#measured .measurement[data-channel="0"]')
    )[0]
    frequency = float(measurement.get_attribute("data-frequency"))
    peak_to_peak = float(measurement.get_attribute("data-peak-to-peak"))
    expect(
        "plot shows 5 kHz",
        abs(frequency - 5000) < 25,
        f"{frequency} ({measurement.text})",
    )
    expect("plot shows 2 Vpp", abs(peak_to_peak - 2) < 0.01, peak_to_peak)
    expect(
        "measurement text",
        "5 kHz" in measurement.text and "2 Vpp" in measurement.text,
        measurement.text,
    )
    wait.until(lambda c: "Tovar_InitiateGeneration" in c.find_element(By.ID, "trace").text)

    # While generating the page polls the capture: its rate, and the server's memory.
    before = chrome.execute_script("return window.panelStats.capturePolls")
    time.sleep(3)
    stats = chrome.execute_script("return window.panelStats")
    polls_per_second = (stats["capturePolls"] - before) / 3
    poll_ms = stats["pollMsTotal"] / max(1, stats["capturePolls"])
    rss = rss_kib(panel.process.pid)
    chrome.execute_script("window.scrollTo(0, 0)")
    os.makedirs(os.path.dirname(os.path.abspath(screenshot)), exist_ok=True)
    expect("screenshot", chrome.save_screenshot(screenshot), screenshot)
    # A change while generating reaches the plot.
    apply({"frequency": 8000})
    wait.until(lambda c: "8 kHz" in c.find_element(By.ID, "measured").text)

    # An uploaded file is plotted before it reaches the instrument, then downloaded.
    wave_file = os.path.join(work, "wave.csv")
    with open(wave_file, "w") as f:
        f.write("".join(f"{math.sin(2 * math.pi * i / 256):.6f}\n" for i in range(256)))
    chrome.find_element(By.ID, "arb-file").send_keys(wave_file)
    wait.until(lambda c: "wave.csv: 256 samples" in c.find_element(By.ID, "arb-info").text)
    drawn = chrome.execute_script(
        "const c = document.getElementById('arb-plot');"
        "return c.getContext('2d').getImageData(0, 0, c.width, c.height).data.some((v) => v);"
    )
    expect("upload plotted", drawn)
    chrome.find_element(By.ID, "arb-download").click()
    wait.until(lambda c: "wave.csv" in c.find_element(By.ID, "waveforms").text)

    # French session: an out-of-range amplitude is refused with the French description
    # and the field shows the value the instrument kept.
    open_session("fr")
    apply({"amplitude": 500})
    error = wait.until(
        lambda c: c.find_element(By.ID, "error")
        if c.find_element(By.ID, "error").is_displayed()
        else None
    )
    expect(
        "French description",
        "Valeur non valide" in error.text and "TOVAR_ATTR_FUNC_AMPLITUDE" in error.text,
        error.text,
    )
    kept = channel("0").find_element(By.CSS_SELECTOR, "input.amplitude").get_attribute("value")
    expect("amplitude kept", float(kept) == 1.0, kept)

    print(
        f"page load: {ready_ms:.0f} ms from navigation to a ready page (assets, reference, devices,"
        f" state); {load_ms:.0f} ms with the browser's own start"
    )
    print(f"capture polling: {polls_per_second:.1f} per second, {poll_ms:.1f} ms per poll")
    print(f"server RSS while generating: {rss / 1024:.1f} MiB")
    print(f"screenshot: {screenshot}")
finally:
    if chrome is not None:
        chrome.quit()
    code, out, err = (
        panel.stop() if panel.process.poll() is None else (panel.process.returncode, "", "")
    )
    expect("clean stop", code == 0, f"rc={code} {err!r}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("panel in the browser: ok")
